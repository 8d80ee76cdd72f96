#pragma once

#include <list>
#include <string>

// A named node of the tree of managers. Construction appends the node to its
// parent's children; destruction leaves the "Released system" and "Destroyed
// system" lines in the log. Nothing walks the tree: owners call Init themselves.
class ISystem {
public:
    ISystem(std::string name, ISystem* parent);
    virtual ~ISystem();
    virtual void Init();
    virtual void Release();

    ISystem* parent;
    std::list<ISystem*> children;
    std::string name;
};
