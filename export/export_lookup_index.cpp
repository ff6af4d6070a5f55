// The look-up index, the last file a run stages: it names the two staged
// documents by what their renaming into place keeps (size, time, file number,
// digest), so it is written after them.
#include "export/export_thread.h"
#include "export/lookup_index.h"
#include "platform/site_publisher.h"
#include "platform/text_file_writer.h"

namespace marksend {

void TExportThread::SaveLookupIndex() {
  const DocumentIdentity results = IdentifyFile(publisher_->StagedPath("tev10xml.xml"));
  const std::filesystem::path catalogue = publisher_->StagedPath("subjectxml.xml");
  const std::uint64_t catalogueDigest = FileDigest(catalogue);
  const DocumentIdentity catalogueIdentity = IdentifyFile(catalogue);
  SaveFile(kLookupIndexName,
           LookupIndexLines(resultRanges_.Ranges(), results, catalogueIdentity.size, catalogueDigest));
}

}  // namespace marksend
