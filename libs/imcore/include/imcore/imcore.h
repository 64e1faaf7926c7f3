#pragma once

// Everything a program of the IM library includes.
#include "imcore/IMCallBack.h"
#include "imcore/IMClient.h"
#include "imcore/IMConfig.h"
#include "imcore/IMErrors.h"
#include "imcore/IMGroupFunctions.h"
#include "imcore/IMIntManager.h"
#include "imcore/IMManager.h"
#include "imcore/IMMessage.h"
#include "imcore/IMUser.h"
