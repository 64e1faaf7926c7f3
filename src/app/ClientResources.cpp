/*
 * Registers the client resource bundle so its qrc paths resolve.
 */
#include "app/ClientResources.h"

#include <QtGlobal>

void registerClientResources() {
    Q_INIT_RESOURCE(client);
}
