/*
 * Defines the process-wide queues shared by library threads and the controller.
 */
#include "session/CallbackQueues.h"

CallbackQueues g_callbackQueues;
