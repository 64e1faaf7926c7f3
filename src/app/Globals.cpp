/*
 * Defines the four process-wide object pointers, null until start-up assigns them.
 */
#include "app/Globals.h"

CUserInfo* g_userInfo = nullptr;
CWebApi* g_webApi = nullptr;
DirectOpt* g_directOpt = nullptr;
MDownload* g_download = nullptr;
