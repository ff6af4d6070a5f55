// The look-up index, the last file a run stages: it names the two staged
// documents by what their renaming into place keeps (size, time, file number,
// digest), so it is written after them.
#include "export/export_thread.h"
#include "export/lookup_index.h"
#include "export/site_files.h"
#include "platform/site_publisher.h"

namespace marksend {

void TExportThread::SaveLookupIndex() {
  const DocumentIdentity results = IdentifyFile(publisher_->StagedPath(kResultsName));
  const std::filesystem::path catalogue = publisher_->StagedPath(kCatalogueName);
  const std::uint64_t catalogueDigest = FileDigest(catalogue);
  const DocumentIdentity catalogueIdentity = IdentifyFile(catalogue);
  SaveFile(kLookupIndexName,
           LookupIndexLines(resultRanges_.Ranges(), results, catalogueIdentity.size, catalogueDigest));
}

}  // namespace marksend
