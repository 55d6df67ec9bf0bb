#pragma once

#include "app/shell/ZFViewController.h"

#include <string>

// The list of shorts.
class ZFShortsViewController : public ZFViewController {
protected:
    explicit ZFShortsViewController(std::string nibName = {});
    void viewDidLoad() override;
};
