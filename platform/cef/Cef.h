#pragma once
// The whole browser interface.

#include "cef/CefApp.h"
#include "cef/CefBase.h"
#include "cef/CefBrowser.h"
#include "cef/CefClient.h"
#include "cef/CefString.h"
#include "cef/CefTypes.h"
#include "cef/CefValues.h"
