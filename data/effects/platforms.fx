// Every platform name the compiler resolves, with CRLF line ends.
#ifdef QE_XBOX360
xbox360();
#endif
#ifdef QE_WIIU
wiiu();
#endif
#ifndef QE_D3D11
not_d3d11();
#else
d3d11();
#endif
#ifdef QE_OPENGL_ES
opengl_es();
#endif
#ifdef QE_GLSL
#ifdef QE_CgQeMaterial
glsl_cg();
#endif
#endif
#if defined(QE_PS3) || defined(QE_PSP2)
kept_if();
#elif defined(QE_CTR)
kept_elif();
#endif
#ifdef QE_PS3
ps3();
#endif
#ifdef QE_PSP2
psp2();
#endif
#ifdef QE_CTR
ctr_only();
#endif
#line 40 "platforms_tail.fx"
sampler2D unusedMap;
technique T { pass P { VertexShader = compile vs_2_0 vs(); PixelShader = NULL; } }
