// What the windows say of the upload to the web host that follows an export,
// in Thai for the staff who use them: a failure as a sentence telling what
// happened and what to do, with the technical message after it; a success
// with the site's address. Shared by both windows. Pure functions;
// thread-safe.
#pragma once

#include <exception>
#include <string>

#include "publish/publish_settings.h"

namespace marksend {

// The text of the error box for an upload that failed with failure. A
// HostFailure is explained by its kind (the key to pin shown for the two key
// faults); anything else by the message alone.
std::string UploadFailedText(const std::exception& failure);

// The text of the information box after an upload to the host of settings
// succeeded: the site's public address when Site URL is set, else the host.
std::string UploadSucceededText(const PublishSettings& settings);

}  // namespace marksend
