#include "app/feeds/ZFComicSite.h"

#include "kit/foundation/Bundle.h"
#include "kit/foundation/InfoDictionary.h"

std::string ZFComicWebHostForPictures()
{
    auto host = kit::Bundle::main().infoDictionary().stringForKey(kZFComicWebHostKey);
    // A value that could end the host early or add a path is not taken.
    if (!host || host->empty() || host->find_first_of("/?#@ \\'\"<>") != std::string::npos)
        return kZFComicWebHost;
    return *host;
}
