// The C# sample (HttpWebRequest) and the request as its verbatim @"…" string takes it.
#include "samples/languagesamples.h"
#include "samples/sampletemplate.h"

namespace {
// Trim() takes off the line feeds and indentation around the body, which the run does not send.
constexpr std::string_view csharpTemplate = R"csharp(using System;
using System.Net.Http;
using System.Net;
using System.IO;

namespace TestWebservice
{
    class MainClass
    {
        public static void Main (string[] args)
        {
            string sURL = "{{endpoint}}";

            var httpWebRequest = (HttpWebRequest)WebRequest.Create(sURL);
            httpWebRequest.ContentType = "application/json";
            httpWebRequest.Method = "POST";

            using (var streamWriter = new StreamWriter(httpWebRequest.GetRequestStream()))
            {

                // SESSION ID MANUEL YAZILMALI
                string jsonWS = @"
                {{body}}
                ".Trim();

                streamWriter.Write(jsonWS);
                streamWriter.Flush();
                streamWriter.Close();
            }

            var httpResponse = (HttpWebResponse)httpWebRequest.GetResponse();
            using (var streamReader = new StreamReader(httpResponse.GetResponseStream()))
            {
                var result = streamReader.ReadToEnd();
                Console.Write ("result WS: "+ result);
            }
        }

    }
}
                )csharp";
} // namespace

std::string csharpRequest(const SampleRequest &request) {
  std::string out;
  for (const RequestPart &part : request.parts) {
    if (part.kind != RequestPart::Kind::Text)
      continue; // the session id is written in by hand
    for (const char c : part.text) {
      if (c == '"')
        out += '"';
      out += c;
    }
  }
  return out;
}

SampleCode languagesamples::csharpSample(const SampleInput &in) {
  // The codes are in the request's text, where the verbatim string's quote doubling covers them.
  return {fillTemplate(csharpTemplate,
                       {{"endpoint", doubleQuoted(in.endpoint, Quoting::CSharp)},
                        {"body", csharpRequest(sampleRequest(in.request, in.firmCode, in.periodCode, false))}}),
          {},
          {}};
}
