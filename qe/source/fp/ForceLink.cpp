// The link marker of the scene modules: its AND refers to one byte of each,
// so a program that names it keeps their type records. Modules of meshes,
// joints, splines, particles and shaders add their markers as they arrive.
#include "qe/Space.h"

namespace Qe::ForceLink::Fp {

unsigned char all = light & camera & transformable_sphere & transformable_materialLib &
                    transformable_corneredUnitCube & transformable_maxBox & transformable_maxCapsule &
                    transformable_maxRectangle & transformable_lineStrips3 & transformable_mesh &
                    multiStreamStaticMesh &
                    // skinning, general meshes, splines, the dynamic renderable
                    joint & multiStreamSkeletalMesh & generalMesh & meshSurfaceModifiers & transformable_spline3 &
                    simpleDynamicRenderable &
                    // particles
                    forceField & sprite & particleSystem;

} // namespace Qe::ForceLink::Fp
