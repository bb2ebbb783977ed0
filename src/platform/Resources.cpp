// Makes the platform library's pictures and report layouts available to the
// program or test that uses them.
#include "platform/Resources.h"

#include <QtGlobal>

#include <mutex>

// Outside any namespace, as Qt's resource initialiser must be.
static void registerResources()
{
    Q_INIT_RESOURCE(quelmarin);
}

void loadProgramResources()
{
    static std::once_flag once;
    std::call_once(once, registerResources);
}
