// The look-up index, the last file of a run: it names the two documents as
// they now lie in the folder, so it is written after them.
#include "export/export_thread.h"
#include "export/lookup_index.h"
#include "platform/text_file_writer.h"

namespace marksend {

void TExportThread::SaveLookupIndex() {
  const DocumentIdentity results = IdentifyFile(FilePath("tev10xml.xml"));
  const std::filesystem::path catalogue = FilePath("subjectxml.xml");
  const std::uint64_t catalogueDigest = FileDigest(catalogue);
  const DocumentIdentity catalogueIdentity = IdentifyFile(catalogue);
  SaveFile(kLookupIndexName,
           LookupIndexLines(ResultRanges.Ranges(), results, catalogueIdentity.size, catalogueDigest));
}

}  // namespace marksend
