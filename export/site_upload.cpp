#include "export/site_upload.h"

#include <algorithm>
#include <system_error>

#include "base/error.h"
#include "base/path_text.h"
#include "export/lookup_index.h"
#include "export/site_files.h"
#include "export/site_rules.h"
#include "os/files.h"
#include "publish/site_publisher.h"

namespace marksend {

void PublishSite(const std::filesystem::path& exported, SitePlace& host, const UploadProgress& progress) {
  // Every file must be there before the host is touched: a half-exported
  // folder would publish a site without its documents.
  for (const auto& name : SiteFileNames()) {
    std::error_code ec;
    if (name != kRulesName && !std::filesystem::is_regular_file(exported / name, ec))
      throw Error("The folder " + PathText(exported) + " holds no complete export: " + name +
                  " is missing. Export into it first; nothing was sent to " + host.DescribePlace() + ".");
  }
  std::uint64_t total = 0;
  for (const auto& name : SiteFileNames()) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(exported / name, ec);
    if (!ec) total += size;
  }
  std::uint64_t sent = 0;
  const auto tell = [&](const std::string& name) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(exported / name, ec);
    sent += ec ? 0 : size;
    if (progress) progress(std::min(sent, total), total);
  };
  if (progress) progress(0, total);
  SitePublisher publisher(host);
  publisher.Lock();
  publisher.RemoveLeftovers(SiteFileNames());
  for (const auto& name : SiteFileNames()) {
    if (name == kRulesName)
      StageRulesFile(publisher);
    else if (name != kLookupIndexName)
      publisher.StageCopy(name, exported / name, SiteFileOrder(name));
    if (name != kLookupIndexName) tell(name);
  }
  // The index names the results document by what the host keeps of it,
  // which a copy does not share with the exported one; renaming keeps it.
  const std::optional<std::string> index =
      ReadRegularFile(exported / kLookupIndexName, kLookupIndexLimit, "to publish it");
  publisher.Stage(
      kLookupIndexName,
      LookupIndexLinesFor(index.value_or(std::string()), host.Status(publisher.StagedName(kResultsName))),
      ByteOrderMark::Write, SiteFileOrder(kLookupIndexName));
  tell(kLookupIndexName);
  publisher.Publish();
}

}  // namespace marksend
