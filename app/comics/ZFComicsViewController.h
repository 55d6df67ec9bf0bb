#pragma once

#include "app/shell/ZFViewController.h"

#include <string>

// The root comics screen: the comics grouped by month.
class ZFComicsViewController : public ZFViewController {
protected:
    explicit ZFComicsViewController(std::string nibName = {});
    void viewDidLoad() override;
};
