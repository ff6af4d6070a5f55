// Publishing an exported folder to the web host that Config.ini's [Publish]
// names, shared by the headless tool and both windows. Thread rule: the
// calling thread only (a worker's, in the windows).
#pragma once

#include <filesystem>

#include "export/site_upload.h"
#include "publish/publish_settings.h"
#include "publish/site_place.h"

namespace marksend {

// Publishes the site exported into folder to the host of settings, all or
// nothing (see PublishSite). Throws as ConnectHost and PublishSite do.
void PublishToHost(const std::filesystem::path& folder, const PublishSettings& settings,
                   const UploadProgress& progress = {});

}  // namespace marksend
