// tslc: compiles text logic descriptions to their binary form.
#include "tslc/Tslc.h"

int main(int argc, char** argv) { return Tslc::Run(argc, argv); }
