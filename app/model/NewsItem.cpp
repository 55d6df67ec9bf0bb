#include "app/model/NewsItem.h"
