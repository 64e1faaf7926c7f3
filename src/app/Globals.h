#pragma once

class CUserInfo;
class CWebApi;
class DirectOpt;
class MDownload;

/// The four process-wide objects. main() creates them in this order before the Qt application
/// and never deletes them; every part of the client reaches the same single instance through
/// these pointers. Read on the GUI thread only.
extern CUserInfo* g_userInfo;
extern CWebApi* g_webApi;
extern DirectOpt* g_directOpt;
extern MDownload* g_download;
