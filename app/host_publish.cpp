#include "app/host_publish.h"

#include "export/site_upload.h"
#include "publish/host_connection.h"

namespace marksend {

void PublishToHost(const std::filesystem::path& folder, const PublishSettings& settings,
                   const UploadProgress& progress) {
  const std::unique_ptr<SitePlace> host = ConnectHost(settings);
  PublishSite(folder, *host, progress);
}

}  // namespace marksend
