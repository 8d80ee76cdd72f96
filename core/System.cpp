#include "core/System.h"

#include <iostream>
#include <utility>

ISystem::ISystem(std::string name_, ISystem* parent_) : parent(parent_), name(std::move(name_)) {
    if (parent) parent->children.push_back(this);
}

ISystem::~ISystem() {
    // The base Release runs whatever the class overrides, so every destroyed
    // system leaves its line.
    ISystem::Release();
    std::cout << "Destroyed system " << name << std::endl;
}

void ISystem::Init() {}

void ISystem::Release() { std::cout << "Released system " << name << std::endl; }
