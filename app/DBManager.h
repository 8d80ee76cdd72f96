#pragma once

#include "core/System.h"

// The media-library node "DB". It opens no database: the library list stays empty.
class CDBManager : public ISystem {
public:
    explicit CDBManager(ISystem* parent);
};
