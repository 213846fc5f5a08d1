#pragma once

#include "batch/batchplan.h"
#include "batch/batchreport.h"
#include "batch/batchrun.h"
#include "batch/runconnection.h"
#include "batch/runoptions.h"

#include <optional>
#include <string>

// For a live server, when the plan runs templates that change data or cannot be judged
// (judgeTemplateFile): the line that refuses them, naming the server and the templates; else an
// empty text.
std::string liveRefusal(const BatchPlan &plan, const ServerConnection &server);

// One result of a template run on two servers: an error when either could not be run, a failure when
// the laid-out replies differ (the unified diff below the reason) or a check failed on either side.
ServiceResult compareRuns(const TemplateRun &first, const TemplateRun &second, const std::string &firstLabel,
                          const std::string &secondLabel, const std::vector<std::string> &ignoredKeys);

// `orvws run --against`: logs in to both servers at once, runs each template of the plan on both at
// once, reports each as one result and logs out of both. settings is the first server's. Returns the
// exit code.
int runAgainst(const BatchPlan &plan, const BatchSettings &settings, const ServerConnection &first,
               const ServerConnection &second, const RunOptions &options, std::optional<JunitReport> &junit,
               std::optional<JsonReport> &json, const std::string &started);
