/*
 * Runs the bumper and slingshot table elements: each owns physics bodies, copies its settings into
 * them and turns their hits into game events. Loading first finds the animation player;
 * InitializeGeometry then looks up the clip in that player and builds the bodies from the named
 * geometry. From then on Process polls the bodies' hit flags and contact lists, emits the hit
 * signal, vibrates, starts the clip and calls the registered interfaces. A playing clip holds back
 * further hit events, while contacts are passed on regardless. Tilt swaps the bodies' thresholds
 * but leaves the configured velocity alone, so that enabling can put it back.
 */
#include "CTessel/RGX/Bumper/Bumper.h"

#include "CTessel/RGX/ElementSupport.h"
#include "CTessel/RGX/RGXController/TSController.h"
#include "CTessel/RGX/TSTable.h"
#include "table/AnimationPlayer.h"
#include "table/Bodies.h"
#include "table/PlayTable.h"

// ---- SBCallbacks ------------------------------------------------------------------------------

void SBCallbacks::Register(SBInterfaceBase* item) {
    // An item already in the list is dropped, because a second entry would make every round call
    // it twice.
    for (SBInterfaceBase* existing : m_Callbacks)
        if (existing == item) return;
    m_Callbacks.add(item);
}

void SBCallbacks::Unregister(SBInterfaceBase* item) {
    // Register adds no item twice, so the search ends at the first match; an unknown item changes
    // nothing.
    for (int i = 0; i < m_Callbacks.count; ++i)
        if (m_Callbacks[i] == item) {
            m_Callbacks.removeAt(i);
            return;
        }
}

// Calls go through a copy of the list, since an item may register or unregister others while it
// runs, which would shift the entries under the loop. Such a change takes effect with the next
// round, not the current one.
void SBCallbacks::CallActivated() {
    m_CallList.removeAll();
    for (SBInterfaceBase* item : m_Callbacks) m_CallList.add(item);
    for (int i = 0; i < m_CallList.count; ++i)
        if (m_CallList[i]) m_CallList[i]->Activated();
    m_CallList.removeAll();
}

void SBCallbacks::CallContact(Physics::Contact& contact) {
    m_CallList.removeAll();
    for (SBInterfaceBase* item : m_Callbacks) m_CallList.add(item);
    for (int i = 0; i < m_CallList.count; ++i)
        if (m_CallList[i]) m_CallList[i]->Contact(contact);
    m_CallList.removeAll();
}

namespace {

// The player of an element's Animation (none for an empty or unsafe name),
// and the index of its clip (-1, logged, when the animation lacks it: the
// clip is then not played).
AnimationPlayer* playerOf(TSTarget* element, const TSStr& animation) {
    // Null is a normal result here, and the callers of this function store it as it is; every
    // later use of the player therefore tests it first.
    TSTable* table = TSTableOf(element);
    if (!table || animation.GetLength() == 0 || !TSCheckDataName(element, "Animation", animation)) return nullptr;
    return table->AddAnimationPlayer(animation.view());
}

// The short vibration of a reported hit.
void vibrate(TSTarget* element) {
    if (TSTable* table = TSTableOf(element))
        if (table->m_Controller) table->m_Controller->SetLeftVibration(0.1f, 1.0f);
}

// What bumpers and slingshots declare first: the resource and tilt views,
// the processing vocabulary and the registered interfaces.
template <class C>
void describeKicker(TSTargetDesc& desc) {
    TSResourceTarget::DeclareResource<C>(desc);
    Tiltable::Declare<C>(desc);
    // As this is a template, these statics exist once per element class, so the bumper and the
    // slingshot do not share them. They are static because the description keeps being handed
    // their addresses rather than copies.
    static TSBoolPVP original;
    static TSBoolPVP enabled;
    C::DescribeProcessing(desc, original, enabled);
    static TSArrayPVP<SBInterfaceBase*, TSObjectPVPSBInterfaceBase> callbacks;
    desc.AddProperty("Callbacks", TSBindSetter<&C::SetCallbacks>(), TSBindGetter<&C::GetCallbacks>(), &callbacks, 3);
}

void describeAnimation(TSTargetDesc& desc, TSSetter animationSetter, TSGetter animationGetter, TSSetter clipSetter,
                       TSGetter clipGetter) {
    // Unlike the statics of describeKicker, these two are shared by both element types, as this
    // function is no template: a default set on one of them would apply to bumper and slingshot
    // alike.
    static TSAnimationPVP animation;
    static TSClipSelectorPVPAnimation clip;
    desc.AddProperty("Animation", animationSetter, animationGetter, &animation, 2);
    desc.AddProperty("Clipname", clipSetter, clipGetter, &clip, 2);
}

} // namespace

// ---- TSBumper ----------------------------------------------------------------------------------

unsigned TSBumper::SignalHit = 0;

TSTargetDesc* TSBumper::GetDescStatic() { return TSDescribeClassOnce<TSBumper>(TSTarget::GetDescStatic(), "Bumper"); }

void TSBumper::Describe(TSTargetDesc& desc) {
    using B = TSBumper;
    describeKicker<B>(desc);
    static TSFloatPVP origVelocity, origStrength, origRandomness;
    desc.AddProperty("origVelocity", TSBindSetter<&B::SetorigVelocity>(), TSBindGetter<&B::m_OrigVelocity>(),
                     &origVelocity, 3);
    desc.AddProperty("origStrength", TSBindSetter<&B::SetorigStrength>(), TSBindGetter<&B::m_OrigStrength>(),
                     &origStrength, 3);
    desc.AddProperty("origRandomness", TSBindSetter<&B::SetorigRandomness>(), TSBindGetter<&B::m_OrigRandomness>(),
                     &origRandomness, 3);
    static TSBoolPVP tiltAutoDisable;
    tiltAutoDisable.SetDefaultValue(true);
    desc.AddProperty("tiltAutoDisable", TSBindSetter<&B::SettiltAutoDisable>(), TSBindGetter<&B::m_TiltAutoDisable>(),
                     &tiltAutoDisable, 2);
    static TSGeometryPVPTable geometry;
    desc.AddProperty("geometry", TSBindSetter<&B::Setgeometry>(), TSBindGetter<&B::m_Geometry>(), &geometry, 2);
    static TSFloatPVP velocity, strength, randomness;
    velocity.SetDefaultValue(0.01f);
    strength.SetDefaultValue(0.3f);
    randomness.SetDefaultValue(6.0f);
    desc.AddProperty("velocity", TSBindSetter<&B::Setvelocity>(), TSBindGetter<&B::m_Velocity>(), &velocity, 2);
    desc.AddProperty("strength", TSBindSetter<&B::Setstrength>(), TSBindGetter<&B::m_Strength>(), &strength, 2);
    desc.AddProperty("randomness", TSBindSetter<&B::Setrandomness>(), TSBindGetter<&B::m_Randomness>(), &randomness,
                     2);
    describeAnimation(desc, TSBindSetter<&B::SetAnimation>(), TSBindGetter<&B::m_Animation>(),
                      TSBindSetter<&B::SetClipname>(), TSBindGetter<&B::m_Clipname>());
    // The index returned here is what Process passes to EmitVoid, so the class must have been
    // described before a hit can be emitted properly.
    SignalHit = unsigned(desc.AddSignal("hit", "void"));
}

TSBumper::~TSBumper() { delete m_Body; }

void TSBumper::AddToLoadRepository(const Qe::PureString&, const Qe::PureString&) {
    // Has to come before InitializeGeometry, which asks this player for the clip index.
    m_Player = playerOf(this, m_Animation);
}

void TSBumper::PreInitialize() {
    RegisterProcessable();
    // Records the settings as they stand now, as the values a reset returns to. With a velocity of
    // 0.01 here and a later change to 0.05, Reset brings back 0.01.
    m_OrigVelocity = m_Velocity;
    m_OrigStrength = m_Strength;
    m_OrigRandomness = m_Randomness;
}

void TSBumper::InitializeGeometry() {
    DuplicateCheck(m_Geometry);
    if (m_Player) m_Clip = m_Player->clipIndex(m_Clipname.view());
    // Dropping the earlier body lets this method run again without leaking it; deleting null does
    // nothing.
    delete m_Body;
    m_Body = new Bumper();
    // Without a physics table the body still exists and takes its settings, but belongs to no
    // table.
    if (PlayTable* table = TSPhysicsTableOf(this)) table->add(m_Geometry.view(), *m_Body);
    m_Enabled = true;
    thresholds(m_Velocity);
    m_Body->m_KickStrength = m_Strength;
    m_Body->m_KickRandomness = m_Randomness;
    m_Body->initialize();
}

void TSBumper::DestroyGeometry() {
    delete m_Body;
    // Cleared because the destructor deletes the pointer again, and because Process, thresholds
    // and the setters take null to mean that there is no body.
    m_Body = nullptr;
}

// Writes one value to both body fields so that they stay equal, and leaves m_Velocity untouched:
// tilt can use another threshold without losing the configured one.
void TSBumper::thresholds(f32 value) {
    if (!m_Body) return;
    m_Body->m_KickThreshold = value;
    m_Body->m_ContactRegistrationVelocity = value;
}

void TSBumper::Setvelocity(const f32& v) {
    // While tilt has the bumper disabled, a new value is discarded, not kept for later. This also
    // stops a change of velocity from overwriting the tilt threshold in the body.
    if (!m_Enabled) return;
    m_Velocity = v;
    thresholds(v);
}

void TSBumper::Setstrength(const f32& v) {
    if (!m_Enabled) return;
    m_Strength = v;
    if (m_Body) m_Body->m_KickStrength = v;
}

void TSBumper::Setrandomness(const f32& v) {
    if (!m_Enabled) return;
    m_Randomness = v;
    if (m_Body) m_Body->m_KickRandomness = v;
}

void TSBumper::RestoreOriginalSettings() {
    if (!m_Enabled) return;
    // Going through the setters updates both the member and the live body.
    Setvelocity(m_OrigVelocity);
    Setstrength(m_OrigStrength);
    Setrandomness(m_OrigRandomness);
}

// Empties the callback list, so interfaces have to register again after a reset. TiltEnable must
// precede RestoreOriginalSettings, which returns at once while the bumper is disabled and would
// leave the changed settings in place.
void TSBumper::Reset() {
    m_Calls.m_Callbacks.removeAll();
    TiltEnable();
    ResetProcess();
    RestoreOriginalSettings();
}

void TSBumper::TiltEnable() {
    m_Enabled = true;
    if (m_TiltAutoDisable) thresholds(m_Velocity);
}

// Without tiltAutoDisable the body keeps its thresholds, yet the element still counts as disabled:
// the setters ignore new values and Process no longer calls Activated, though it goes on emitting
// the signal.
void TSBumper::TiltDisable() {
    if (m_TiltAutoDisable) thresholds(kTiltThreshold);
    m_Enabled = false;
}

void TSBumper::Process(float) {
    if (!m_Body) return;
    if (m_Body->m_Hit && m_Player && !m_Player->m_Playing) {
        vibrate(this);
        EmitVoid(SignalHit);
        // A clip index of -1 starts nothing, so the hit is still reported but no clip of its own
        // holds back the next one.
        if (m_Clip >= 0) m_Player->playClip(m_Clip);
        if (m_Enabled) m_Calls.CallActivated();
    }
    for (int i = 0; i < m_Body->m_Contacts.count; ++i) m_Calls.CallContact(m_Body->m_Contacts[i]);
}

// ---- SlingShot ---------------------------------------------------------------------------------

unsigned SlingShot::SignalHit = 0;

TSTargetDesc* SlingShot::GetDescStatic() {
    return TSDescribeClassOnce<SlingShot>(TSTarget::GetDescStatic(), "SlingShot");
}

void SlingShot::Describe(TSTargetDesc& desc) {
    using S = SlingShot;
    describeKicker<S>(desc);
    static TSFloatPVP actVelocity;
    desc.AddProperty("ActVelocity", TSBindSetter<&S::SetActVelocity>(), TSBindGetter<&S::m_ActVelocity>(),
                     &actVelocity, 3);
    static TSGeometryPVPTable geometry1, geometry2;
    desc.AddProperty("geometry1", TSBindSetter<&S::Setgeometry1>(), TSBindGetter<&S::m_Geometry1>(), &geometry1, 2);
    desc.AddProperty("geometry2", TSBindSetter<&S::Setgeometry2>(), TSBindGetter<&S::m_Geometry2>(), &geometry2, 2);
    static TSFloatPVP velocity, strength, baseStrength, randomness;
    velocity.SetDefaultValue(0.001f);
    strength.SetDefaultValue(0.8f);
    baseStrength.SetDefaultValue(0.8f);
    randomness.SetDefaultValue(3.0f);
    desc.AddProperty("velocity", TSBindSetter<&S::Setvelocity>(), TSBindGetter<&S::m_Velocity>(), &velocity, 2);
    desc.AddProperty("strength", TSBindSetter<&S::Setstrength>(), TSBindGetter<&S::m_Strength>(), &strength, 2);
    desc.AddProperty("base_strength", TSBindSetter<&S::Setbase_strength>(), TSBindGetter<&S::m_BaseStrength>(),
                     &baseStrength, 2);
    desc.AddProperty("randomness", TSBindSetter<&S::Setrandomness>(), TSBindGetter<&S::m_Randomness>(), &randomness,
                     2);
    describeAnimation(desc, TSBindSetter<&S::SetAnimation>(), TSBindGetter<&S::m_Animation>(),
                      TSBindSetter<&S::SetClipname>(), TSBindGetter<&S::m_Clipname>());
    desc.AddSlot("disable", TSBindSlot<&S::OnDisable>(), "void");
    desc.AddSlot("enable", TSBindSlot<&S::OnEnable>(), "void");
    SignalHit = unsigned(desc.AddSignal("hit", "void"));
}

SlingShot::~SlingShot() {
    delete m_Faces[0];
    delete m_Faces[1];
}

void SlingShot::AddToLoadRepository(const Qe::PureString&, const Qe::PureString&) {
    m_Player = playerOf(this, m_Animation);
}

void SlingShot::InitializeGeometry() {
    DuplicateCheck(m_Geometry1);
    DuplicateCheck(m_Geometry2);
    if (m_Player) m_Clip = m_Player->clipIndex(m_Clipname.view());
    PlayTable* table = TSPhysicsTableOf(this);
    for (int i = 0; i < 2; ++i) {
        // Face 0 is built from geometry1 and face 1 from geometry2, both with the same settings.
        // The old face goes first, so a repeated call leaks nothing.
        delete m_Faces[i];
        HalfSlingShot* face = m_Faces[i] = new HalfSlingShot();
        if (table) table->add((i == 0 ? m_Geometry1 : m_Geometry2).view(), *face);
        face->m_KickThreshold = m_Velocity;
        face->m_ContactRegistrationVelocity = m_Velocity;
        face->m_BaseStrength = m_BaseStrength;
        face->m_Strength = m_Strength;
        face->m_Randomness = m_Randomness;
        face->initialize();
    }
}

void SlingShot::DestroyGeometry() {
    for (HalfSlingShot*& face : m_Faces) {
        delete face;
        // The loop variable is a reference to the array slot, so this clears the member itself;
        // the destructor would otherwise delete the face a second time.
        face = nullptr;
    }
}

void SlingShot::TiltEnable() {
    for (HalfSlingShot* face : m_Faces)
        if (face) {
            face->m_KickThreshold = m_Velocity;
            face->m_ContactRegistrationVelocity = m_Velocity;
        }
    // ActVelocity follows the kick threshold in force, m_Velocity when enabled and kDisabledKick
    // when tilted, while m_Velocity keeps the configured value.
    m_ActVelocity = m_Velocity;
}

void SlingShot::TiltDisable() {
    for (HalfSlingShot* face : m_Faces)
        if (face) {
            face->m_KickThreshold = kDisabledKick;
            // Only the kick threshold gets the disabling value; contact registration drops to 0,
            // whereas the bumper writes its tilt value to both fields.
            face->m_ContactRegistrationVelocity = 0.0f;
        }
    m_ActVelocity = kDisabledKick;
}

void SlingShot::Reset() {
    m_Calls.m_Callbacks.removeAll();
    TiltEnable();
    ResetProcess();
    if (m_Player) {
        // The rest pose is the start of the slingshot's clip.
        f32 start = 0.0f;
        f32 end = 0.0f;
        // Playback has to be marked as stopped, or Process would go on suppressing hits after a
        // reset that interrupted the clip.
        m_Player->m_Playing = false;
        m_Player->m_CurrentClip = -1;
        // For a clip running from 2.0 to 2.5 the player is set to 2.0; when clipTimes fails, it
        // goes to 0.
        m_Player->setTime(m_Player->clipTimes(m_Clip, start, end) ? start : 0.0f);
        // The player takes the counter's present value and the counter moves on, so the next stamp
        // drawn from it differs.
        m_Player->m_Stamp = AnimationPlayer::gtimeStamp++;
    }
}

void SlingShot::Process(float) {
    // Both faces are needed: with either one absent, neither hits nor contacts are handled.
    if (!m_Faces[0] || !m_Faces[1]) return;
    // Without a player there is no clip to wait for: every hit counts.
    if ((m_Faces[0]->m_Hit || m_Faces[1]->m_Hit) && !(m_Player && m_Player->m_Playing)) {
        vibrate(this);
        EmitVoid(SignalHit);
        if (m_Player && m_Clip >= 0) m_Player->playClip(m_Clip);
        m_Calls.CallActivated();
    }
    // Contacts of the geometry2 face are passed on before those of the geometry1 face, each list
    // in its own order.
    for (int f = 1; f >= 0; --f)
        for (int i = 0; i < m_Faces[f]->m_Contacts.count; ++i) m_Calls.CallContact(m_Faces[f]->m_Contacts[i]);
}

namespace {
// Initialising this constant registers both types at program start, with no explicit call. The
// slingshot is added only if adding the bumper returned true, as && stops at the first false.
const bool registeredBumper = TSTypeInitializer::Get().Add(&TSBumper::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&SlingShot::GetDescStatic);
}
