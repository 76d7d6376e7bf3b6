// The engine's own job classes, for the table of classes a host can name in CreateJob.
#pragma once

#include "taapi/TAJob_InetTQL.h"
#include "taapi/TAJob_InetTouch.h"
#include "taapi/TAJob_Link.h"
#include "taapi/TAJob_Open.h"
#include "taapi/TAJob_OpenEx.h"
#include "taapi/TAJob_RAW.h"
#include "taapi/TAJob_Redirect.h"
#include "taapi/TAJob_TFS.h"
#include "taapi/TAJob_TFSUpLoad.h"
#include "taapi/TAJob_Time.h"
