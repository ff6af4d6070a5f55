// Connecting to the web host that Config.ini's [Publish] names, over the
// protocol its URL gives. Thread rule: the calling thread only.
#pragma once

#include <memory>

#include "publish/publish_settings.h"
#include "publish/site_place.h"

namespace marksend {

// The host of settings, connected. Throws HostUnavailable when it cannot be
// reached or refuses its key or the login, Error for anything else (the
// folder missing, a protocol this build does not carry).
std::unique_ptr<SitePlace> ConnectHost(const PublishSettings& settings);

}  // namespace marksend
