// A batch's templates with those that write set aside: the judgement reads each template's body, which
// the choice itself never does.
#include "batch/batchplan.h"
#include "catalogue/writewords.h"

BatchPlan planBatch(const BatchSelection &selection, const std::filesystem::path &root) {
  BatchPlan plan = chooseTemplates(selection, root);
  if (selection.withWrites)
    return plan;
  for (PlannedTemplate &planned : plan.templates) {
    if (planned.namedOneByOne || !planned.skipReason.empty())
      continue;
    if (const WriteJudgement judgement = judgeTemplateFile(planned.name, planned.file);
        judgement.kind == WriteJudgement::Kind::Writing)
      planned.skipReason = "writes data (" + judgementText(judgement) + "); give --with-writes to run it";
  }
  return plan;
}
