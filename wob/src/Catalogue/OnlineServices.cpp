#include "Catalogue/OnlineServices.h"

void installOnlineServices() {}
