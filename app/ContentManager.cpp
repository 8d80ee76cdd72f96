/*
 * Builds the node named "ContentMgr" under the given parent system.
 */
#include "app/ContentManager.h"

CContentManager::CContentManager(ISystem* parent) : ISystem("ContentMgr", parent) {}
