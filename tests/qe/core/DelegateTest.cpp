/*
 * Binds member functions of a small counter to several delegate types and checks the calls through
 * the object's running total. The method is fixed as a template argument and the object is given
 * by address, so that object has to outlive the delegate. The empty form names the method first
 * and takes the object later, per call or through setObject.
 */
#include "qe/Delegate.h"

#include <gtest/gtest.h>

namespace { namespace QE_TEST_FILE_SCOPE {

using namespace Qe;

namespace {

struct Counter {
    int total = 0;
    void bump() { ++total; }
    void addTo(int n) { total += n; }
    void addBoth(int a, int b) { total += a + b; }
    int plus(int n) { return total + n; }
    int sum3(int a, int b, int c) const { return total + a + b + c; }
};

} // namespace

TEST(Delegate, CallsTheBoundMember) {
    Counter c;
    DelegateBaseVoid0 bump = DelegateBaseVoid0::create<Counter, &Counter::bump>(&c);
    DelegateBaseVoid1<int> addTo = DelegateBaseVoid1<int>::create<Counter, &Counter::addTo>(&c);
    DelegateBaseVoid2<int, int> addBoth = DelegateBaseVoid2<int, int>::create<Counter, &Counter::addBoth>(&c);
    DelegateBase1<int, int> plus = DelegateBase1<int, int>::create<Counter, &Counter::plus>(&c);
    const Counter& cc = c;
    DelegateBase3<int, int, int, int> sum3 = DelegateBase3<int, int, int, int>::create<Counter, &Counter::sum3>(&cc);

    bump();
    addTo(10);
    addBoth(1, 2);
    // bump adds 1, addTo 10 and addBoth 1 + 2, which makes 14; plus and sum3 return values without
    // changing the total.
    EXPECT_EQ(c.total, 14);
    EXPECT_EQ(plus(1), 15);
    EXPECT_EQ(sum3(1, 1, 1), 17);

    // A copy is the same binding; it does not own the object.
    DelegateBaseVoid1<int> copy = addTo;
    EXPECT_TRUE(copy == addTo);
    copy(6);
    EXPECT_EQ(c.total, 20);
}

TEST(Delegate, EmptyFormTakesTheObjectLater) {
    Counter a, b;
    auto d = Delegate<void(int)>::createEmpty<Counter, &Counter::addTo>();
    EXPECT_TRUE(d.isBound());
    EXPECT_EQ(d.getObject(), nullptr);
    // call uses &a for this call alone; the later d(4) goes to b, set by setObject.
    d.call(&a, 3);
    d.setObject(&b);
    d(4);
    EXPECT_EQ(a.total, 3);
    EXPECT_EQ(b.total, 4);
    EXPECT_FALSE(Delegate<void()>().isBound());
}

} }  // namespace QE_TEST_FILE_SCOPE
