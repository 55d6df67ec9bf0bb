/*
 * Registers the two label subclasses for interface-file loading under their own names, each as a
 * kind of Label, and skips any name that is already registered.
 */
#include "app/screenbase/ZFInterfaceClasses.h"

#include "app/screenbase/ZFInsetLabel.h"
#include "app/screenbase/ZFTitleLabel.h"
#include "kit/ui/InterfaceFile.h"

void ZFInterfaceClasses::registerAll()
{
    if (!kit::InterfaceFile::isClassRegistered("ZFInsetLabel"))
        kit::InterfaceFile::registerClass<ZFInsetLabel>("ZFInsetLabel", "Label");
    if (!kit::InterfaceFile::isClassRegistered("ZFTitleLabel"))
        kit::InterfaceFile::registerClass<ZFTitleLabel>("ZFTitleLabel", "Label");
}
