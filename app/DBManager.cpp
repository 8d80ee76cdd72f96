/*
 * Builds the node named "DB" under the given parent system.
 */
#include "app/DBManager.h"

CDBManager::CDBManager(ISystem* parent) : ISystem("DB", parent) {}
