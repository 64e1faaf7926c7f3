#include "app/ClientVersion.h"

// VANTREL_CLIENT_VERSION is given to this file alone by the build.
const char kClientVersion[] = VANTREL_CLIENT_VERSION;
