#pragma once

#include "kit/ui/ViewController.h"

#include <string>

// A plain screen of the comic browser; it adds nothing to its base.
class ZFComicDetailViewController : public kit::ViewController {
protected:
    explicit ZFComicDetailViewController(std::string nibName = {}) : kit::ViewController(std::move(nibName)) { }
};
