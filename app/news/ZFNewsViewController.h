#pragma once

#include "app/shell/ZFViewController.h"

#include <string>

// The list of news posts.
class ZFNewsViewController : public ZFViewController {
protected:
    explicit ZFNewsViewController(std::string nibName = {});
    void viewDidLoad() override;
};
