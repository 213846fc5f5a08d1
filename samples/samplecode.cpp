// Sample client programs that post the current request to its service, in three languages.
#include "samples/samplecode.h"

namespace {
std::string replaceAll(std::string text, const std::string &from, const std::string &to) {
  for (size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size()))
    text.replace(pos, from.size(), to);
  return text;
}

std::string pythonSample(const SampleInput &in) {
  return "# -*- coding: utf-8 -*-\n"
         "import pprint\n"
         "import urllib2\n"
         "\n"
         "session_id = \"\" # SESSION ID MANUEL YAZILMALI\n"
         "firma_kodu = " +
         in.firmCode +
         "\n"
         "donem_kodu = " +
         in.periodCode +
         "\n"
         "\n"
         "wsAdres = \"" +
         in.endpoint +
         "\"\n"
         "wsInput = \"\"\"\n" +
         pythonRequest(in.request) +
         "\n"
         "\"\"\" % locals()\n"
         "\n"
         "req = urllib2.Request(wsAdres,\n"
         "                      data=wsInput,\n"
         "                      headers={\"Content-Type\": \"application/json;charset=UTF-8\"})\n"
         "\n"
         "result = urllib2.urlopen(req).read()\n"
         "pprint.pprint(result)";
}

std::string csharpSample(const SampleInput &in) {
  return "using System;\n"
         "using System.Net.Http;\n"
         "using System.Net;\n"
         "using System.IO;\n"
         "\n"
         "namespace TestWebservice\n"
         "{\n"
         "    class MainClass\n"
         "    {\n"
         "        public static void Main (string[] args)\n"
         "        {\n"
         "            string sURL = \"" +
         in.endpoint +
         "\";\n"
         "\n"
         "            var httpWebRequest = (HttpWebRequest)WebRequest.Create(sURL);\n"
         "            httpWebRequest.ContentType = \"application/json\";\n"
         "            httpWebRequest.Method = \"POST\";\n"
         "\n"
         "            using (var streamWriter = new StreamWriter(httpWebRequest.GetRequestStream()))\n"
         "            {\n"
         "\n"
         "                // SESSION ID MANUEL YAZILMALI\n"
         "                string jsonWS = @\"\n"
         "                " +
         csharpRequest(in.request, in.firmCode, in.periodCode) +
         "\n"
         "                \";\n"
         "\n"
         "                streamWriter.Write(jsonWS);\n"
         "                streamWriter.Flush();\n"
         "                streamWriter.Close();\n"
         "            }\n"
         "\n"
         "            var httpResponse = (HttpWebResponse)httpWebRequest.GetResponse();\n"
         "            using (var streamReader = new StreamReader(httpResponse.GetResponseStream()))\n"
         "            {\n"
         "                var result = streamReader.ReadToEnd();\n"
         "                Console.Write (\"result WS: \"+ result);\n"
         "            }\n"
         "        }\n"
         "\n"
         "    }\n"
         "}\n"
         "                ";
}

std::string phpSample(const SampleInput &in) {
  return "\n"
         "<?php\n"
         "$url = \"" +
         in.endpoint +
         "\";\n"
         "\n"
         "// SESSION ID MANUEL GİRİLMELİ\n"
         "$session_id = \"\";\n"
         "$firma_kodu = " +
         in.firmCode +
         ";\n"
         "$donem_kodu = " +
         in.periodCode +
         ";\n"
         "\n"
         "$data = <<<EOT\n" +
         phpRequest(in.request) +
         "\n"
         "EOT;\n"
         "\n"
         "$curl = curl_init();\n"
         "curl_setopt($curl, CURLOPT_CUSTOMREQUEST, \"POST\");\n"
         "curl_setopt($curl, CURLOPT_POSTFIELDS, $data);\n"
         "curl_setopt($curl, CURLOPT_RETURNTRANSFER, true);\n"
         "curl_setopt($curl, CURLOPT_HTTPHEADER, array(\n"
         "    'Content-Type: application/json',\n"
         "    'Content-Length: ' . strlen($data))\n"
         ");\n"
         "curl_setopt($curl, CURLOPT_URL, $url);\n"
         "$result = curl_exec($curl);\n"
         "\n"
         "$json=json_decode($result,true);\n"
         "curl_close($curl);\n"
         "print_r($json);\n"
         "?>\n";
}
} // namespace

std::string pythonRequest(const std::string &request) {
  std::string text = replaceAll(request, "{session_id}", "%(session_id)s");
  text = replaceAll(std::move(text), "{firma_kodu}", "%(firma_kodu)s");
  return replaceAll(std::move(text), "{donem_kodu}", "%(donem_kodu)s");
}

std::string csharpRequest(const std::string &request, const std::string &firmCode, const std::string &periodCode) {
  // Quotes are doubled before the codes go in, so the codes stay exactly as typed.
  std::string text = replaceAll(request, "\"", "\"\"");
  text = replaceAll(std::move(text), "{session_id}", "");
  text = replaceAll(std::move(text), "{firma_kodu}", firmCode);
  return replaceAll(std::move(text), "{donem_kodu}", periodCode);
}

std::string phpRequest(const std::string &request) {
  std::string text = replaceAll(request, "{session_id}", "$session_id");
  text = replaceAll(std::move(text), "{firma_kodu}", "$firma_kodu");
  return replaceAll(std::move(text), "{donem_kodu}", "$donem_kodu");
}

std::string buildSampleCode(const std::string &language, const SampleInput &input) {
  if (language == "Python")
    return pythonSample(input);
  if (language == "C#")
    return csharpSample(input);
  if (language == "PHP")
    return phpSample(input);
  return {};
}
