/*
 * Arranges objects in a row or a column in two steps that have to run in this order. OnMeasure
 * asks the objects for their natural sizes and, when these do not fit, has MeasureObjectsLinear
 * divide the space by weight. OnLayout then turns the sizes the objects kept from that step into
 * positions, without measuring again. The class descriptions connect configuration names to the
 * fields, and the small helpers before them record which objects a container has to delete. Sums
 * are widened to 64 bits and clamped back, because configuration decides how large they get.
 */
#include "GUI/Layout/GUILayout.h"

#include "GUI/GUILog.h"
#include "GUI/Layout/GUILayoutProperties.h"

namespace GUI {

namespace {

// Inline objects of a container's "Objects" are kept to be deleted with it;
// a name holds its place until it is resolved.
void AddObjectFromConfig(cGUILayoutContainer* container, cGUILayoutObjectInterface* object, cObjectPtr made)
{
    container->m_Objects.add(object);
    if (!made.IsNull()) container->m_Owned.add(made);
}

// A list written as name, block, name is read as null, object, null; the two names then fill
// places 0 and 2. Taking the first empty place keeps the written order as long as the names are
// resolved in that order.
void FillObjectFromConfig(cGUILayoutContainer* container, cGUILayoutObjectInterface* object)
{
    for (int i = 0; i < container->m_Objects.count; ++i)
        if (!container->m_Objects[i]) {
            container->m_Objects[i] = object;
            return;
        }
    // With no place waiting, the object goes to the end instead of being dropped.
    container->m_Objects.add(object);
}

// An inline block arrives with a non-null `made` and becomes owned; a named object comes with a
// null one and must not be deleted here.
void SetParamsFromConfig(cGUILayoutLinear* layout, cGUILayoutParam* params, cObjectPtr made)
{
    layout->SetParams(params, !made.IsNull());
}

// The weight speaks to the layout around the object: a nested linear layout returns its own Params
// here, which say how it shares in its parent, not how it treats its own objects.
float WeightOf(const cGUILayoutObjectInterface* object)
{
    const cGUILayoutParam* params = object->GetParams();
    return params ? params->m_Weight : 1.0f;
}

// Toward zero, within the int range (weights come from configuration).
int Truncate(double value)
{
    // NaN has to be caught first: it fails both range checks below and would reach the cast, which
    // is undefined for it.
    if (!(value == value)) return 0;
    if (value >= 2147483647.0) return 2147483647;
    if (value <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int>(value);
}

// Sums of measured sizes, which configuration can make as large as it
// likes by naming one object many times, stay in the int range.
int Clamp(s64 value)
{
    // A double holds integers exactly up to 2^53; rounding beyond that cannot bring a value back
    // into the int range, so it still ends at the limit.
    return Truncate(static_cast<double>(value));
}

} // namespace

tAbstractClassRTI<cGUILayoutObjectInterface> cGUILayoutObjectInterface::s_ClassRTI("cGUILayoutObjectInterface");

// The weight is stored unchecked, so zero and negative values reach the shrinking pass, which is
// why that pass tests the total and truncates with limits.
tClassRTI<cGUILayoutParam> cGUILayoutParam::s_ClassRTI("cGUILayoutParam", [](tChildRTIClass& rti) {
    rti.AddProperty(new tSimpleRTIProperty<void*, float>("Weight", RTI_OFFSET(cGUILayoutParam, m_Weight)));
});

tAbstractClassRTI<cGUILayoutContainer> cGUILayoutContainer::s_ClassRTI("cGUILayoutContainer", [](tChildRTIClass& rti) {
    rti.AddParent<cGUILayoutObjectInterface>();
    rti.AddProperty(new tOwnedObjectListRTIProperty<cGUILayoutContainer, cGUILayoutObjectInterface>(
        "Objects", &AddObjectFromConfig, &FillObjectFromConfig));
});

tClassRTI<cGUILayoutLinear> cGUILayoutLinear::s_ClassRTI("cGUILayoutLinear", [](tChildRTIClass& rti) {
    rti.AddParent<cGUILayoutContainer>();
    rti.AddProperty(new tOwnedObjectRTIProperty<cGUILayoutLinear, cGUILayoutParam>("Params", &SetParamsFromConfig));
    // Orientation and the two alignments go through their setters, so a bad value from a file is
    // refused. Padding and FillParent are written straight into the fields; a negative padding
    // therefore gets through and makes objects overlap.
    rti.AddProperty(new tManualRTIProperty<cGUILayoutLinear, signed char>("Orientation", &cGUILayoutLinear::SetOrientation,
                                                                          &cGUILayoutLinear::GetOrientation));
    rti.AddProperty(new tManualRTIProperty<cGUILayoutLinear, signed char>("VAlign", &cGUILayoutLinear::SetVAlign,
                                                                          &cGUILayoutLinear::GetVAlign));
    rti.AddProperty(new tManualRTIProperty<cGUILayoutLinear, signed char>("HAlign", &cGUILayoutLinear::SetHAlign,
                                                                          &cGUILayoutLinear::GetHAlign));
    rti.AddProperty(new tSimpleRTIProperty<void*, signed char>("Padding", RTI_OFFSET(cGUILayoutLinear, m_Padding)));
    rti.AddProperty(new tSimpleRTIProperty<void*, bool>("FillParent", RTI_OFFSET(cGUILayoutLinear, m_FillParent)));
});

// ---- container --------------------------------------------------------------------

cGUILayoutContainer::~cGUILayoutContainer()
{
    for (int i = 0; i < m_Owned.count; ++i) m_Owned[i].Delete();
}

// On false the caller must not call Leave: the flag belongs to the outer call that is still
// running, and clearing it would let the next nested call recurse.
bool cGUILayoutContainer::Enter()
{
    if (m_Busy) {
        log_gui.write(Qe::ERROR, "GUI: a layout container holds itself; measured and placed as empty");
        return false;
    }
    m_Busy = true;
    return true;
}

// Null places earn no padding: three entries of which one is null need a single gap.
int cGUILayoutContainer::CountObjects() const
{
    int n = 0;
    for (int i = 0; i < m_Objects.count; ++i)
        if (m_Objects[i]) ++n;
    return n;
}

void cGUILayoutContainer::MeasureObjects(const sGUILayoutMeasureParam& param, sGUILayoutSize& largest,
                                         sGUILayoutSize& sum)
{
    for (int i = 0; i < m_Objects.count; ++i) {
        cGUILayoutObjectInterface* object = m_Objects[i];
        if (!object) continue;
        object->OnMeasure(param);
        const sGUILayoutSize& measured = object->GetMeasuredSize();
        sum.width = Clamp(s64{sum.width} + measured.width);
        sum.height = Clamp(s64{sum.height} + measured.height);
        if (measured.width > largest.width) largest.width = measured.width;
        if (measured.height > largest.height) largest.height = measured.height;
    }
}

// ---- linear layout ------------------------------------------------------------------

cGUILayoutLinear::~cGUILayoutLinear()
{
    // Deletes the parameters if they are owned; the base destructor then deletes the inline
    // objects.
    SetParams(nullptr, false);
}

void cGUILayoutLinear::SetParams(cGUILayoutParam* params, bool owned)
{
    if (m_ParamsOwned) delete m_Params;
    m_Params = params;
    m_ParamsOwned = params && owned;
}

void cGUILayoutLinear::SetOrientation(s8 orientation)
{
    if (orientation != 0 && orientation != 1) {
        log_gui.write(Qe::ERROR, "GUI: layout orientation %n is neither 0 nor 1; kept %n", orientation, m_Orientation);
        return;
    }
    m_Orientation = orientation;
}

void cGUILayoutLinear::SetVAlign(s8 align)
{
    if (align < AlignStart || align > AlignEnd) {
        log_gui.write(Qe::ERROR, "GUI: layout VAlign %n is outside 0..3; kept %n", align, m_VAlign);
        return;
    }
    m_VAlign = align;
}

void cGUILayoutLinear::SetHAlign(s8 align)
{
    if (align < AlignStart || align > AlignEnd) {
        log_gui.write(Qe::ERROR, "GUI: layout HAlign %n is outside 0..3; kept %n", align, m_HAlign);
        return;
    }
    m_HAlign = align;
}

void cGUILayoutLinear::OnMeasure(const sGUILayoutMeasureParam& param)
{
    if (!Enter()) {
        // The zero size makes the inner occurrence add nothing to the sums of the outer call.
        m_Measured = sGUILayoutSize();
        return;
    }
    Measure(param);
    Leave();
}

void cGUILayoutLinear::Measure(const sGUILayoutMeasureParam& param)
{
    // From here on a is the main axis, along which objects follow each other, and b the cross
    // axis.
    const int a = m_Orientation == 0 ? 0 : 1;
    const int b = 1 - a;
    const int n = CountObjects();
    sGUILayoutMeasureParam child = param;
    // Objects report natural sizes along the main axis first. The size still travels with the
    // unconstrained mode, because a nested layout with FillParent stretches to it.
    child[a] = {sGUILayoutMeasureParam::ModeUnconstrained, param[a].size};
    sGUILayoutSize largest, sum;
    MeasureObjects(child, largest, sum);
    // Padding lies only between objects: sizes 20, 30 and 40 with padding 5 give 90 + 10 = 100.
    const int total = Clamp(s64{sum[a]} + s64{m_Padding} * (n > 0 ? n - 1 : 0));
    const int s = param[a].size;

    bool shrink = false;
    switch (param[a].mode) {
    case sGUILayoutMeasureParam::ModeExactly:
        // A total equal to the size also takes the shrinking pass here, unlike in the at-most case
        // below.
        shrink = total >= s;
        if (!shrink) m_Measured[a] = s;
        break;
    case sGUILayoutMeasureParam::ModeAtMost:
        shrink = total > s;
        if (!shrink) m_Measured[a] = m_FillParent ? s : total;
        break;
    case sGUILayoutMeasureParam::ModeUnconstrained:
        m_Measured[a] = m_FillParent && s > total ? s : total;
        break;
    default:
        // Only code makes constraints: a programming error, measured as
        // unconstrained rather than taken down.
        log_gui.write(Qe::ERROR, "GUI: layout measure mode %n is not 0, 1 or 2; measured unconstrained",
                      param[a].mode);
        m_Measured[a] = total;
        break;
    }
    // The shrinking pass sets both measured axes itself; otherwise the main axis is already set
    // and only the cross axis is missing.
    if (shrink)
        MeasureObjectsLinear(param, a, s);
    else
        m_Measured[b] = largest[b];
}

// Shares the space in passes. Size 100, padding 10 and natural sizes 10, 50, 50 of equal weight
// leave 80, so each is offered 26. The first takes 10 and leaves the list; the next pass offers 70
// / 2 = 35 to the others, which take it all, and the result is 10 + 35 + 35 + 20 = 100.
void cGUILayoutLinear::MeasureObjectsLinear(const sGUILayoutMeasureParam& param, int axis, int size)
{
    const int a = axis == 0 ? 0 : 1;
    const int b = 1 - a;
    cGUILayoutObjectInterface* work[MaxShrinkObjects];
    int left = 0;
    int n = 0;
    float weights = 0;
    for (int i = 0; i < m_Objects.count; ++i) {
        cGUILayoutObjectInterface* object = m_Objects[i];
        if (!object) continue;
        ++n;
        if (left == MaxShrinkObjects) continue;
        work[left++] = object;
        weights += WeightOf(object);
    }
    if (n > MaxShrinkObjects)
        log_gui.write(Qe::WARNING, "GUI: a layout shrinks %n objects; those past %n keep their natural size", n,
                      MaxShrinkObjects);
    int available = Clamp(s64{size} - s64{m_Padding} * (n > 0 ? n - 1 : 0));

    sGUILayoutMeasureParam child = param;
    child[a].mode = sGUILayoutMeasureParam::ModeAtMost;
    // Each further pass needs an object removed in the one before, so the loop ends. The last pass
    // removes nothing, so the objects left were all measured with its shares.
    for (bool removed = true; removed && left > 0;) {
        removed = false;
        // Shares within a pass come from these fixed values; using the running ones would make an
        // object's share depend on its place in the list.
        const int passAvailable = available;
        const float passWeights = weights;
        const int passCount = left;
        for (int i = 0; i < left;) {
            cGUILayoutObjectInterface* object = work[i];
            const float weight = WeightOf(object);
            // Without a positive total weight the space is shared equally.
            const int share = passWeights > 0 ? Truncate(double{static_cast<float>(passAvailable) * weight / passWeights})
                                              : passAvailable / passCount;
            child[a].size = share;
            object->OnMeasure(child);
            const int took = object->GetMeasuredSize()[a];
            // An object that fills its share might use more, so it stays for the next pass. One
            // that took less keeps that size and is not measured again.
            if (took >= share) {
                ++i;
                continue;
            }
            // Out of the list; the next object moves into its place.
            available = Clamp(s64{available} - took);
            weights -= weight;
            --left;
            for (int j = i; j < left; ++j) work[j] = work[j + 1];
            removed = true;
        }
    }

    // Less room along the main axis can change an object's cross size, so the largest is taken
    // anew from the final sizes.
    int cross = 0;
    for (int i = 0; i < m_Objects.count; ++i)
        if (m_Objects[i] && m_Objects[i]->GetMeasuredSize()[b] > cross) cross = m_Objects[i]->GetMeasuredSize()[b];
    m_Measured[b] = cross;
    m_Measured[a] = size;
}

// Place returns early when there is nothing to place; with Enter and Leave kept out here, the flag
// is cleared on that path too.
void cGUILayoutLinear::OnLayout(const sGUILayoutRefPosition& position, const sGUILayoutSize& size)
{
    if (!Enter()) return;
    Place(position, size);
    Leave();
}

void cGUILayoutLinear::Place(const sGUILayoutRefPosition& position, const sGUILayoutSize& size)
{
    const int a = m_Orientation == 0 ? 0 : 1;
    const int b = 1 - a;
    const int main = a == 0 ? m_HAlign : m_VAlign;
    int crossAlign = a == 0 ? m_VAlign : m_HAlign;
    if (crossAlign == AlignSpread) {
        log_gui.write(Qe::ERROR, "GUI: spread alignment on a layout's cross axis; placed at the start");
        crossAlign = AlignStart;
    }
    const int n = CountObjects();
    if (n == 0) return;
    int gaps = m_Padding * (n - 1);
    s64 sum = 0;
    for (int i = 0; i < m_Objects.count; ++i)
        if (m_Objects[i]) sum += m_Objects[i]->GetMeasuredSize()[a];
    const int used = Clamp(sum);

    int offset = 0;
    switch (main) {
    // Size 100 with 60 used and gaps of 20 starts at 10. Objects that do not fit give a negative
    // offset and stick out on both sides.
    case AlignCentre: offset = Clamp((s64{size[a]} - used - gaps) / 2); break;
    case AlignSpread:
        // Spreading ignores the configured padding. A single object has no gap to widen, so it
        // goes to the far end.
        if (n == 1) {
            gaps = 0;
            offset = Clamp(s64{size[a]} - used);
        } else {
            gaps = Clamp(s64{size[a]} - used);  // all free space between the objects
        }
        break;
    case AlignEnd: offset = Clamp(s64{size[a]} - used - gaps); break;
    default: break;
    }

    int index = 0;
    for (int i = 0; i < m_Objects.count; ++i) {
        cGUILayoutObjectInterface* object = m_Objects[i];
        if (!object) continue;
        const sGUILayoutSize measured = object->GetMeasuredSize();
        sGUILayoutRefPosition at = position;
        at[a] = Clamp(s64{at[a]} + offset);
        if (crossAlign == AlignCentre)
            at[b] = Clamp(s64{at[b]} + (s64{size[b]} - measured[b]) / 2);
        else if (crossAlign == AlignEnd)
            at[b] = Clamp(s64{at[b]} + s64{size[b]} - measured[b]);
        object->OnLayout(at, measured);
        // The rounding remainder of the gaps ends up in the last gap.
        const int remaining = n - 1 - index;
        // Each step takes its part of the gaps still left: 10 over three gaps becomes 3, then 7 /
        // 2 = 3, then the remaining 4.
        const int step = remaining >= 2 ? gaps / remaining : gaps;
        gaps -= step;
        offset = Clamp(s64{offset} + step + measured[a]);
        ++index;
    }
}

} // namespace GUI
