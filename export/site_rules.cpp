#include "export/site_rules.h"

#include "export/rules_block.h"
#include "export/site_files.h"
#include "web/page_texts.h"

namespace marksend {

void StageRulesFile(SitePublisher& publisher) {
  // Apache reads a byte-order mark as part of the first directive.
  publisher.Stage(kRulesName,
                  WithRulesBlock(ReadRulesFile(publisher.place()), web::SplitLines(web::HtaccessFile())),
                  ByteOrderMark::Omit, SiteFileOrder(kRulesName));
}

}  // namespace marksend
