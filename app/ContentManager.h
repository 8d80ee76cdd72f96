#pragma once

#include "core/System.h"

// The content node "ContentMgr": no work of its own during a run.
class CContentManager : public ISystem {
public:
    explicit CContentManager(ISystem* parent);
};
