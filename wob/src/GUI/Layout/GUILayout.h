#pragma once
// Measure-and-place layouts: layout objects (buttons that size themselves,
// containers of further objects) are measured against a constraint, then
// placed with a position and the size granted. Units are hundredths of the
// area's world units, integers; x grows to the right, y downwards, and
// positions are top-left corners.
#include "GUI/RTISystem/ClassRTI.h"
#include "qe/Array.h"
#include "qe/Types.h"

namespace Qe::Fp {
class Transformable_MaxRectangle;
}

namespace GUI {

struct sGUILayoutMeasureParam {
    enum : s32 {
        ModeUnconstrained = 0,
        ModeExactly = 1,
        ModeAtMost = 2,
    };
    struct sAxis {
        s32 mode = ModeUnconstrained;
        s32 size = 0;
    };
    sAxis axis[2];  // x, y

    sAxis& operator[](int a) { return axis[a]; }
    const sAxis& operator[](int a) const { return axis[a]; }
};

struct sGUILayoutSize {
    s32 width = 0;
    s32 height = 0;

    s32& operator[](int a) { return a == 0 ? width : height; }
    s32 operator[](int a) const { return a == 0 ? width : height; }
};

struct sGUILayoutRefPosition {
    s32 x = 0;
    s32 y = 0;
    // The area's rectangle, in which leaves place themselves; containers
    // pass it on.
    Qe::Fp::Transformable_MaxRectangle* reference = nullptr;

    s32& operator[](int a) { return a == 0 ? x : y; }
    s32 operator[](int a) const { return a == 0 ? x : y; }
};

// A linear layout's share for the object when it has to shrink its objects.
class cGUILayoutParam {
public:
    static tClassRTI<cGUILayoutParam> s_ClassRTI;

    virtual cClassRTIBase* GetClass() const { return &s_ClassRTI; }
    virtual ~cGUILayoutParam() = default;

    float m_Weight = 1.0f;
};

// A leaf sets its measured size from the constraint (mode 1 exactly the
// size, mode 2 at most the size, mode 0 its natural size) and places its
// top-left corner at (x, y) of the reference space, converting back by 0.01
// and flipping y.
class cGUILayoutObjectInterface {
public:
    static tAbstractClassRTI<cGUILayoutObjectInterface> s_ClassRTI;

    virtual cClassRTIBase* GetClass() const { return &s_ClassRTI; }
    virtual ~cGUILayoutObjectInterface() = default;
    virtual void OnMeasure(const sGUILayoutMeasureParam& param) = 0;
    virtual void OnLayout(const sGUILayoutRefPosition& position, const sGUILayoutSize& size) = 0;
    // Null when the object has none.
    virtual cGUILayoutParam* GetParams() const { return nullptr; }

    const sGUILayoutSize& GetMeasuredSize() const { return m_Measured; }

    sGUILayoutSize m_Measured;
};

class cGUILayoutContainer : public cGUILayoutObjectInterface {
public:
    static tAbstractClassRTI<cGUILayoutContainer> s_ClassRTI;

    cGUILayoutContainer() = default;
    cGUILayoutContainer(const cGUILayoutContainer&) = delete;
    cGUILayoutContainer& operator=(const cGUILayoutContainer&) = delete;
    // Deletes the objects its configuration block built inline; objects
    // added by code or named from elsewhere belong to their makers.
    ~cGUILayoutContainer() override;
    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }

    // Not owned.
    void AddObject(cGUILayoutObjectInterface* object) { m_Objects.add(object); }
    // Measures every object with `param`, in order: `sum` adds up their
    // widths and heights, `largest` keeps the largest of each (both go on
    // from what the caller put in).
    void MeasureObjects(const sGUILayoutMeasureParam& param, sGUILayoutSize& largest, sGUILayoutSize& sum);

    // In order; an entry that names no layout object stays null and is
    // skipped.
    Qe::DynamicArray<cGUILayoutObjectInterface*> m_Objects;
    // What the configuration built inline, deleted with the container.
    Qe::DynamicArray<cObjectPtr> m_Owned;

protected:
    int CountObjects() const;
    // Set while the container measures or places its objects: objects are
    // named by configuration, which can name a container inside itself.
    bool Enter();
    void Leave() { m_Busy = false; }

private:
    bool m_Busy = false;
};

class cGUILayoutLinear : public cGUILayoutContainer {
public:
    // Objects one shrinking pass takes part in; later ones keep their
    // natural size (logged).
    static constexpr int MaxShrinkObjects = 128;
    enum : s8 {
        AlignStart = 0,
        AlignCentre = 1,
        AlignSpread = 2,  // main axis only
        AlignEnd = 3,
    };

    static tClassRTI<cGUILayoutLinear> s_ClassRTI;

    cGUILayoutLinear() = default;
    ~cGUILayoutLinear() override;
    cClassRTIBase* GetClass() const override { return &s_ClassRTI; }

    void OnMeasure(const sGUILayoutMeasureParam& param) override;
    void OnLayout(const sGUILayoutRefPosition& position, const sGUILayoutSize& size) override;
    cGUILayoutParam* GetParams() const override { return m_Params; }
    // The shrinking pass for main-axis constraint `size` (mode 1 or 2).
    void MeasureObjectsLinear(const sGUILayoutMeasureParam& param, int axis, int size);

    // Values outside their set are refused (logged) and the value kept.
    void SetOrientation(s8 orientation);
    s8 GetOrientation() const { return m_Orientation; }
    void SetVAlign(s8 align);
    s8 GetVAlign() const { return m_VAlign; }
    void SetHAlign(s8 align);
    s8 GetHAlign() const { return m_HAlign; }
    // Replaces (and deletes, when owned) the parameters held.
    void SetParams(cGUILayoutParam* params, bool owned);

private:
    void Measure(const sGUILayoutMeasureParam& param);
    void Place(const sGUILayoutRefPosition& position, const sGUILayoutSize& size);

public:
    cGUILayoutParam* m_Params = nullptr;
    bool m_ParamsOwned = false;  // false for parameters named from elsewhere
    s8 m_Orientation = 1;  // 0 a row along x, 1 a column along y
    s8 m_VAlign = AlignCentre;
    s8 m_HAlign = AlignCentre;
    s8 m_Padding = 0;
    bool m_FillParent = true;
};

} // namespace GUI
