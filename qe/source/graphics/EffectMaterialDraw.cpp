// Effect materials on the GPU: per-context programs and location tables,
// and the drawing calls the scene renderer makes for a run of renderables.
#include "qe/BitmapRepository.h"
#include "qe/EffectMaterial.h"
#include "qe/Fatal.h"
#include "qe/Gl.h"
#include "qe/GlslManager.h"
#include "qe/Graphics.h"
#include "qe/GraphicsContext.h"
#include "qe/Light.h"
#include "qe/MaterialManager.h"
#include "qe/Space.h"
#include "qe/Texture.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace Qe {

namespace {

// Indexed by the Attribute_ constants, so the order here has to match that enum; upload asks GL
// for each name in turn and stores the answer under the same index.
const char* const attributeNames[PassParameters_::AttributeCount] = {
    "pos", "normal", "color", "tex0", "tex1", "tex2", "tex3", "tex4", "tex5", "tex6", "tex7",
    "jointWeights", "jointIndices"};

// Same order as the Uniform_ constants. upload looks up all of them, though setPass feeds just
// world, worldViewProjection and worldCameraPosition, and unsupportedUniform lists those that stop
// a material from drawing.
const char* const uniformNames[PassParameters_::UniformCount] = {
    "world", "worldInverseTranspose", "worldView", "worldViewInverse", "worldViewProjection",
    "worldCameraPosition", "viewInverse", "viewProjection", "worldViewThirdRow", "jointMatrices"};

// The matrix uniforms this renderer does not feed.
bool unsupportedUniform(int u)
{
    // Asked only about uniforms that the linked program really has, so an effect may declare one
    // of these without harm as long as its shader does not use it.
    return u == PassParameters_::Uniform_WorldInverseTranspose || u == PassParameters_::Uniform_WorldView ||
           u == PassParameters_::Uniform_WorldViewInverse || u == PassParameters_::Uniform_ViewInverse ||
           u == PassParameters_::Uniform_ViewProjection || u == PassParameters_::Uniform_WorldViewThirdRow;
}

// Kinds without a uniform form.
bool unfedKind(int kind)
{
    // The second test is a range over the enum, both ends included, so a kind inserted between
    // Kind_Matrix3x4 and Kind_Flag counts as unfed too.
    return kind == EffectMaterial::Kind_Word || (kind >= EffectMaterial::Kind_Matrix3x4 && kind <= EffectMaterial::Kind_Flag);
}

// Narrows a GL location to the 16 bits the pass tables hold. Anything that does not fit becomes
// -1, the mark for absent: a plain cast would turn 40000 into -25536, which the tests against -1
// would take for a real location.
s16 location16(GLint location)
{
    return static_cast<s16>(location < -1 || location > 0x7FFF ? -1 : location);
}

// Gives a pass the values that mean "nothing to do", since upload fills in only what the program
// and the effect's states provide. Zero GL names matter to removeFrom, which deletes only nonzero
// ones.
void resetPass(PassParameters& pass)
{
    for (s16& a : pass.attributes)
        a = -1;
    for (s16& u : pass.uniforms)
        u = -1;
    for (s16& l : pass.parameterLocations)
        l = -1;
    pass.vertexShader = pass.fragmentShader = pass.program = 0;
    // Culling has no unchanged value: a pass that says nothing about it culls back faces, or front
    // faces for mirrored geometry (see setPass).
    pass.culling = 1;
    // setPassState applies these three only when they are 0 or 1, so Unchanged leaves whatever the
    // context has.
    pass.blending = pass.depthTest = pass.depthWrite = PassParameters::Unchanged;
    pass.blendFunction = -1;
}

void uploadMatrix(GLint location, const float* m)
{
    // Transposes on the CPU because GL ES 2 accepts only GL_FALSE for the transpose argument. GL
    // reads columns first, so m[3], row 0 and column 3, has to land in t[12].
    float t[16];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            t[c * 4 + r] = m[r * 4 + c];
    gl.uniformMatrix4fv(location, 1, GL_FALSE, t);
}

// The MaxAnisotropy a sampler of the parameter's name declares (the
// compiled source's samplers first, then the file's); 0 when none does.
int maxAnisotropyOf(const EffectMaterial& material, const IString& name)
{
    // A sampler that matches by name but has no MaxAnisotropy state does not end the search; a
    // later one of the same name can still supply the value.
    for (const DynamicArray<EffectMaterial::Sampler>* list : {&material.compiledSamplers, &material.samplers})
        for (const EffectMaterial::Sampler& sampler : *list)
            if (sampler.name == name)
                for (const EffectMaterial::StatePair& state : sampler.states)
                    if (state.id == EffectMaterial::SamplerState_MaxAnisotropy)
                        return state.value;
    return 0;
}

// Uploads ask every texture for 2x anisotropy. llvmpipe filters a magnified
// texture anisotropically too, blending each texel with its neighbours, so
// an effect that reads single texels (a dot-matrix face) declares
// MaxAnisotropy = 1 for its sampler. GL ES 2 keeps the state in the texture
// object: it holds until another sampler that declares one binds it.
void applyAnisotropy(const GraphicsContext& context, GLenum target, int maxAnisotropy)
{
    // Changes the texture bound to the target on the active unit, so it has to come after both
    // activeTexture and bindTexture.
    if (maxAnisotropy > 0 && context.hasAnisotropicFiltering)
        gl.texParameteri(target, GL_TEXTURE_MAX_ANISOTROPY_EXT, maxAnisotropy);
}

} // namespace

// Finds this material's GL data through its slot in the context's material manager. A missing slot
// is fatal, but the result can still be null when the slot exists and nothing is uploaded, so
// callers test it.
EffectMaterial::ContextData* EffectMaterial::contextData_(GraphicsContext& context) const
{
    MaterialManager* manager = context.materialManager;
    if (!manager || slot < 0 || slot >= manager->entries.count)
        fatal("EffectMaterial: drawn on a context that does not hold it; add it to the repository first");
    return static_cast<ContextData*>(manager->entries[slot].data);
}

// Bits 4 to 7 of renderFlags pick one of 16 entries in the default technique's table, and the
// entry is the index of the technique to draw with. With renderFlags 0x23 that is entry 2, while
// the low bits, 3, are the pass index beginPass uses. The result points into techniques, so
// callers subtract techniques.items to find the matching entry in the context's data.
const EffectMaterial::Technique* EffectMaterial::chosenTechnique_(int renderFlags) const
{
    if (defaultTechnique < 0 || defaultTechnique >= techniques.count)
        return nullptr;
    const int chosen = techniques[defaultTechnique].techniqueTable[(renderFlags >> 4) & 15];
    return chosen < techniques.count ? &techniques[chosen] : nullptr;
}

void EffectMaterial::upload(GraphicsContext& context, bool)
{
    if (!context.materialManager || slot < 0 || slot >= context.materialManager->entries.count)
        fatal("EffectMaterial: uploaded before it has a slot on the context");
    MaterialManager::Entry& entry = context.materialManager->entries[slot];
    // Uploads are counted per context: only the first builds the programs, and each later one just
    // adds a use that removeFrom has to give back.
    if (entry.useCount++ > 0)
        return;
    context.makeCurrent();
    GlslManager& glsl = *context.glslManager;
    // Owned here until complete, so a fatal stop's unwinding (tests trap it) frees it.
    std::unique_ptr<ContextData> data(new ContextData);
    // Parallel to the material's own techniques, with the same index for the same technique;
    // beginPass, end and sortHint rely on that.
    data->techniques.resize(techniques.count);
    String vertexText;
    String fragmentText;
    char nameBuffer[256];
    char ownerBuffer[320];
    // Differs from drawable: a failed build stops the loops at once, while an unfed uniform or
    // parameter only clears drawable and lets the remaining passes be checked and logged.
    bool built = true;  // every pass so far compiled and linked
    for (int t = 0; t < techniques.count && built; ++t) {
        const Technique& technique = techniques[t];
        ContextTechnique& target = data->techniques[t];
        if (technique.name.isNull())
            continue;
        target.named = true;
        target.passes.resize(technique.passes.count);
        // All passes are reset before any is built, so if one fails, those after it still hold
        // zero names and removeFrom can walk the whole array.
        for (PassParameters& out : target.passes)
            resetPass(out);
        for (int p = 0; p < technique.passes.count; ++p) {
            const Pass& pass = technique.passes[p];
            PassParameters& out = target.passes[p];
            // With Technique_RestorePass the last pass is not drawn. It gets no program, only its
            // states, which end applies after the run.
            const bool restoreOnly = (technique.flags & Technique_RestorePass) && p == technique.passes.count - 1;
            if (!restoreOnly) {
                getFilteredShaderCode(shaderCode, pass.vertexFunction, false, vertexText);
                getFilteredShaderCode(shaderCode, pass.fragmentFunction, false, fragmentText);
                // The source comes with the model: a pass GL cannot build
                // leaves the material undrawn, with GL's reason in one line
                // that names it, and the program carries on.
                std::snprintf(ownerBuffer, sizeof ownerBuffer, "effect material %.*s, pass %.*s (not drawn)",
                              static_cast<int>(name.length()), name.data() ? name.data() : "",
                              static_cast<int>(pass.name.length()), pass.name.data() ? pass.name.data() : "");
                const ConstString owner(ownerBuffer);
                out.vertexShader = static_cast<u32>(glsl.createVertexShader(ConstString(vertexText), owner));
                // Not compiled when the vertex shader failed; the zero carries through to the
                // program check below.
                out.fragmentShader =
                    out.vertexShader ? static_cast<u32>(glsl.createFragmentShader(ConstString(fragmentText), owner)) : 0;
                out.program = static_cast<u32>(glsl.createProgram(static_cast<int>(out.vertexShader),
                                                                  static_cast<int>(out.fragmentShader), owner));
                // Shaders that did compile stay recorded in the pass, so removeFrom deletes them
                // even though there is no program.
                if (!out.program) {
                    data->drawable = built = false;
                    break;
                }
                for (int a = 0; a < PassParameters_::AttributeCount; ++a)
                    out.attributes[a] = location16(gl.getAttribLocation(out.program, attributeNames[a]));
                // Shaders may call the vertex colour "vcolor" instead; that name is tried only
                // when "color" is not an active attribute.
                if (out.attributes[PassParameters_::Attribute_Color] == -1)
                    out.attributes[PassParameters_::Attribute_Color] =
                        location16(gl.getAttribLocation(out.program, "vcolor"));
                for (int u = 0; u < PassParameters_::UniformCount; ++u) {
                    out.uniforms[u] = location16(gl.getUniformLocation(out.program, uniformNames[u]));
                    if (out.uniforms[u] != -1 && unsupportedUniform(u)) {
                        log_material.write(ERROR, "effect material %n: pass %n uses %n, which is not fed; it is not drawn",
                                           name, pass.name, uniformNames[u]);
                        data->drawable = false;
                    }
                }
                // parameterLocations has the same index as parameters. Parameters from
                // MaxParameters on get no location, and beginPass stops at the same limit.
                for (int i = 0; i < parameters.count && i < PassParameters::MaxParameters; ++i) {
                    const Parameter& parameter = parameters[i];
                    if (parameter.name.isNull())
                        continue;
                    const int n = parameter.name.length();
                    std::memcpy(nameBuffer, parameter.name.data(), static_cast<size_t>(n));
                    nameBuffer[n] = 0;
                    out.parameterLocations[i] = location16(gl.getUniformLocation(out.program, nameBuffer));
                    // Refused only when the program uses the parameter: an unused one has location
                    // -1 and does not stop the material from drawing.
                    if (out.parameterLocations[i] != -1 && unfedKind(parameter.kind)) {
                        log_material.write(ERROR,
                                           "effect material %n: parameter %n of kind %n has no uniform form; it is not drawn",
                                           name, parameter.name, parameter.kind);
                        data->drawable = false;
                    }
                }
            }
            // Outside the program branch on purpose, since these states are all that a restore
            // pass has. If a state appears twice, the later value wins.
            for (const StatePair& state : pass.compiledStates) {
                switch (state.id) {
                case PassState_CullFace:
                    out.culling = static_cast<u8>(state.value);
                    break;
                case PassState_DepthTest:
                    out.depthTest = static_cast<u8>(state.value);
                    break;
                case PassState_DepthWrite:
                    out.depthWrite = static_cast<u8>(state.value);
                    break;
                case PassState_Blend:
                    out.blending = static_cast<u8>(state.value);
                    break;
                case PassState_BlendFunc:
                    out.blendFunction = state.value;
                    break;
                default:
                    // Alpha test, depth and alpha functions are not applied by this renderer.
                    break;
                }
            }
        }
    }
    // Stored even when the material is not drawable: begin then finds the data and returns 0, and
    // removeFrom has something to free.
    entry.data = data.release();
}

// Gives back one upload. The GL objects and the context's data go only with the last use, so with
// three uploads the first two calls merely lower the count.
void EffectMaterial::removeFrom(GraphicsContext& context)
{
    if (!context.materialManager || slot < 0 || slot >= context.materialManager->entries.count)
        fatal("EffectMaterial: removed from a context that does not hold it");
    MaterialManager::Entry& entry = context.materialManager->entries[slot];
    if (entry.useCount == 0)
        fatal("EffectMaterial: removed more often than uploaded");
    if (--entry.useCount > 0)
        return;
    auto* data = static_cast<ContextData*>(entry.data);
    // Cleared first so that the slot no longer points at the data deleted below; contextData_ then
    // returns null.
    entry.data = nullptr;
    if (!data)
        return;
    GlslManager& glsl = *context.glslManager;
    // Covers incomplete builds and restore passes as well, where some or all of the three names
    // are zero.
    for (ContextTechnique& technique : data->techniques)
        for (PassParameters& pass : technique.passes) {
            if (pass.program)
                glsl.deleteProgram(static_cast<int>(pass.program));
            if (pass.fragmentShader)
                glsl.deleteFragmentShader(static_cast<int>(pass.fragmentShader));
            if (pass.vertexShader)
                glsl.deleteVertexShader(static_cast<int>(pass.vertexShader));
        }
    delete data;
}

// Drops the material from the context however many uses remain. Unlike removeFrom, it returns
// quietly when there is no slot or nothing is uploaded.
void EffectMaterial::releaseFrom(GraphicsContext& context)
{
    if (!context.materialManager || slot < 0 || slot >= context.materialManager->entries.count)
        return;
    MaterialManager::Entry& entry = context.materialManager->entries[slot];
    if (entry.useCount == 0)
        return;
    // Pretends one use is left, so a count of 3 becomes 1 and the single removeFrom call takes it
    // to 0 and frees everything.
    entry.useCount = 1;
    removeFrom(context);
}

// The count depends on the technique, which renderFlags selects, and this signature does not
// receive them.
int EffectMaterial::nPasses(GraphicsContext&) const
{
    fatal("EffectMaterial: nPasses is not supported; begin gives the pass count");
}

// Returns how many passes to draw, where 0 means skip the material. It changes no GL state;
// beginPass does that for each pass.
int EffectMaterial::begin(GraphicsContext& context, int renderFlags) const
{
    const ContextData* data = contextData_(context);
    if (!data || !data->drawable)
        return 0;
    // Written as a negated >= so that a NaN also hides the material. The absolute value is tested:
    // -0.5 still draws, 0.0005 does not.
    if (visibilityParameter >= 0 && !(std::fabs(parameters[visibilityParameter].floatValue(0)) >= 0.001f))
        return 0;
    const Technique* technique = chosenTechnique_(renderFlags);
    if (!technique)
        return 0;
    const int n = technique->passes.count;
    // The restore pass is left out of the count: a technique of three passes with that flag
    // reports 2, and end handles the third.
    return (technique->flags & Technique_RestorePass) && n > 0 ? n - 1 : n;
}

// Shared by beginPass and end. Culling is set on each call, while blending, depth test, depth
// write and blend function are touched only if the pass specifies them and otherwise carry over
// from earlier drawing.
void EffectMaterial::setPassState(GraphicsContext& context, const PassParameters& pass)
{
    const bool cull = pass.culling != 0;
    // The context remembers what GL was last told, which saves redundant calls; code that changes
    // GL_CULL_FACE directly must update cullEnabled too.
    if (context.cullEnabled != cull) {
        if (cull)
            gl.enable(GL_CULL_FACE);
        else
            gl.disable(GL_CULL_FACE);
        context.cullEnabled = cull;
    }
    if (pass.blending <= 1)
        context.setBlendEnabled(pass.blending == 1);
    if (pass.depthTest <= 1)
        context.setDepthTest(pass.depthTest == 1);
    if (pass.depthWrite <= 1)
        context.setDepthWrite(pass.depthWrite == 1);
    // Two GL factors packed in one int: 0x03020303 splits into 0x0302 and 0x0303, source alpha and
    // one minus source alpha. The cast to unsigned keeps the shift from extending the sign.
    if (pass.blendFunction != -1)
        context.setBlendFunc(static_cast<u32>(pass.blendFunction) >> 16, static_cast<u32>(pass.blendFunction) & 0xFFFF);
}

// Prepares what stays the same for a run of renderables: render state, program, parameters and
// textures. The returned pass goes to setPass, which adds the matrices, and points into the
// context's data, so it is valid only until the material is removed from that context.
PassParameters_* EffectMaterial::beginPass(GraphicsContext& context, int renderFlags) const
{
    ContextData* data = contextData_(context);
    const Technique* technique = chosenTechnique_(renderFlags);
    if (!data || !technique)
        fatal("EffectMaterial: beginPass without an uploaded technique");
    // The pointer difference is the technique's index, which is the same in the uploaded data.
    ContextTechnique& uploaded = data->techniques[static_cast<int>(technique - techniques.items)];
    const int passIndex = renderFlags & 15;
    if (passIndex >= uploaded.passes.count)
        fatal("EffectMaterial: beginPass of a pass the technique lacks");
    PassParameters& pass = uploaded.passes[passIndex];
    setPassState(context, pass);
    // Has to come before the parameters, because the glUniform calls write to the program in use.
    context.useProgram(pass.program);
    // Counts only textures the program uses. If the second of three texture parameters has
    // location -1, the first and third get units 0 and 1.
    int unit = 0;
    for (int i = 0; i < parameters.count && i < PassParameters::MaxParameters; ++i) {
        const GLint location = pass.parameterLocations[i];
        if (location == -1)
            continue;
        const Parameter& p = parameters[i];
        const float* f = reinterpret_cast<const float*>(p.value);
        switch (p.kind) {
        case Kind_Float:
            gl.uniform1f(location, f[0]);
            break;
        case Kind_Float4:
            gl.uniform4fv(location, 1, f);
            break;
        case Kind_Float2:
            gl.uniform2fv(location, 1, f);
            break;
        case Kind_Float3:
            gl.uniform3fv(location, 1, f);
            break;
        case Kind_Texture: {
            // A sampler without a texture still gets a unit of its own, with
            // the missing texture: left alone it would read unit 0, whatever
            // an earlier sampler put there.
            const Texture* texture = p.texture.get();
            if (!texture)
                texture = bitmapRepository.missingTexture;
            const DynamicArray<BitmapManager::Node>* nodes =
                context.bitmapManager ? &context.bitmapManager->nodes : nullptr;
            const int index = texture ? texture->repositoryIndex : -1;
            // The texture's GL name belongs to this context and is looked up by repository index.
            // It is 0 when the context has no entry for it, and then the default texture is bound
            // and its anisotropy left alone.
            const GLuint glName = nodes && index >= 0 && index < nodes->count ? (*nodes)[index].name : 0;
            const GLenum target = texture ? texture->target : GL_TEXTURE_2D;
            gl.activeTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
            gl.bindTexture(target, glName);
            if (glName)
                applyAnisotropy(context, target, maxAnisotropyOf(*this, p.name));
            gl.uniform1i(location, unit);
            ++unit;
            break;
        }
        case Kind_SpaceAxis:
            // Sends elements 8 to 10, the third row of the space's world matrix. Without a space
            // the uniform is not written and keeps the value it last had in this program; the
            // position and light cases do the same.
            if (p.space)
                gl.uniform3fv(location, 1, p.space->getWorldMatrix().m + 8);
            break;
        case Kind_SpacePosition:
            if (p.space) {
                // Elements 12 to 14 hold the translation, so this is the space's position in the
                // world.
                const float* m = p.space->getWorldMatrix().m;
                gl.uniform3f(location, m[12], m[13], m[14]);
            }
            break;
        case Kind_Light:
        case Kind_LightScaled:
            if (p.space) {
                // The light as it is now (a clip or the menus may have
                // changed its colour since the references were resolved);
                // the values copied then for a light of another kind.
                const auto* light = dynamic_cast<const Fp::DirectionalLight*>(p.space);
                // For the copied values, floats 3 to 5 are the colour and float 7 the intensity.
                const float k = light ? light->intensity : p.floatValue(7);
                float r = (light ? light->diffuseColor.r : p.floatValue(3)) * k;
                float g = (light ? light->diffuseColor.g : p.floatValue(4)) * k;
                float b = (light ? light->diffuseColor.b : p.floatValue(5)) * k;
                if (p.kind == Kind_LightScaled) {
                    // Word 2 is an integer, the index of the parameter whose first three floats
                    // scale the colour. A red of 0.5 at intensity 2 with a scale of 0.5 gives 0.5
                    // * 2 * 0.5 = 0.5.
                    const Parameter& scale = parameters[static_cast<int>(p.value[2])];
                    r *= scale.floatValue(0);
                    g *= scale.floatValue(1);
                    b *= scale.floatValue(2);
                }
                gl.uniform3f(location, r, g, b);
            }
            break;
        default:
            // Refused at upload: such a material does not draw.
            break;
        }
    }
    return &pass;
}

// Sets what differs from one renderable to the next. It follows beginPass, whose program must
// still be in use and whose returned pointer is pass_; the downcast relies on that.
void EffectMaterial::setPass(Graphics& graphics, PassParameters_* pass_, float const* matrices, unsigned int flags) const
{
    const PassParameters& pass = *static_cast<const PassParameters*>(pass_);
    GraphicsContext& context = *graphics.context;
    if (pass.culling != 0) {
        // Bit 18 marks a transform that mirrors, which reverses the winding of triangles, so the
        // face to cull has to swap. Culling 1 gives GL_BACK normally and GL_FRONT when mirrored;
        // any other nonzero value gives the opposite.
        const bool mirrored = (flags >> 18) & 1;
        const GLenum face = (pass.culling == 1) != mirrored ? GL_BACK : GL_FRONT;
        // Cached like cullEnabled. With culling off the face is not touched, and the cached value
        // stays true for the next pass that culls.
        if (context.cullFace != face) {
            gl.cullFace(face);
            context.cullFace = face;
        }
    }
    if (pass.uniforms[PassParameters_::Uniform_World] != -1)
        uploadMatrix(pass.uniforms[PassParameters_::Uniform_World], matrices);
    // The array holds 4x4 matrices of 16 floats: world is the first and world-view-projection the
    // third, at offset 32. The second is not read here.
    if (pass.uniforms[PassParameters_::Uniform_WorldViewProjection] != -1)
        uploadMatrix(pass.uniforms[PassParameters_::Uniform_WorldViewProjection], matrices + 32);
    // Three floats from element 12, the translation of the camera matrix.
    if (pass.uniforms[PassParameters_::Uniform_WorldCameraPosition] != -1)
        gl.uniform3fv(pass.uniforms[PassParameters_::Uniform_WorldCameraPosition], 1, graphics.cameraMatrix.m + 12);
}

// Closes a run by applying the states of the restore pass. It needs the same technique bits in
// renderFlags as begin had; otherwise it may look at another technique and restore the wrong
// states, or none.
void EffectMaterial::end(GraphicsContext& context, int renderFlags) const
{
    const Technique* technique = chosenTechnique_(renderFlags);
    if (!technique || !(technique->flags & Technique_RestorePass) || technique->passes.count == 0)
        return;
    ContextData* data = contextData_(context);
    if (!data)
        return;
    ContextTechnique& uploaded = data->techniques[static_cast<int>(technique - techniques.items)];
    // The uploaded technique can have no passes even though the source has some, for instance when
    // an earlier technique failed to build and the loop stopped.
    if (uploaded.passes.count)
        setPassState(context, uploaded.passes.last());
}

u32 EffectMaterial::sceneRenderPriority() const
{
    const u32 bit = defaultTechnique >= 0 && defaultTechnique < techniques.count
                        ? techniques[defaultTechnique].flags & Technique_PriorityBit
                        : 0;
    // The priority sits above two low bits, so it outweighs the technique's flag: priority 5 gives
    // 20, combined with the flag bit if set. The default technique itself is read, not the one its
    // table would choose, as no renderFlags are at hand.
    return (static_cast<u32>(renderPriority) << 2) | bit;
}

// Returns the GL program of the pass, so renderables with equal nonzero hints can be grouped to
// save program changes. It is 0 when nothing is uploaded, no technique is chosen or the pass does
// not exist; unlike beginPass, a pass index out of range is not fatal here.
u32 EffectMaterial::sortHint(GraphicsContext& context, unsigned int renderFlags) const
{
    const ContextData* data = contextData_(context);
    const Technique* technique = chosenTechnique_(static_cast<int>(renderFlags & 0xFF));
    if (!data || !technique)
        return 0;
    const ContextTechnique& uploaded = data->techniques[static_cast<int>(technique - techniques.items)];
    const int passIndex = static_cast<int>(renderFlags & 15);
    return passIndex < uploaded.passes.count ? uploaded.passes[passIndex].program : 0;
}

} // namespace Qe
