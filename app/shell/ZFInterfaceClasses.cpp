/*
 * Registers both custom label classes with the interface-file loader as kinds of Label, skipping
 * any name already registered, so a second call changes nothing.
 */
#include "app/shell/ZFInterfaceClasses.h"

#include "app/shell/ZFInsetLabel.h"
#include "app/shell/ZFTitleLabel.h"
#include "kit/ui/InterfaceFile.h"

void ZFInterfaceClasses::registerAll()
{
    if (!kit::InterfaceFile::isClassRegistered("ZFInsetLabel"))
        kit::InterfaceFile::registerClass<ZFInsetLabel>("ZFInsetLabel", "Label");
    if (!kit::InterfaceFile::isClassRegistered("ZFTitleLabel"))
        kit::InterfaceFile::registerClass<ZFTitleLabel>("ZFTitleLabel", "Label");
}
