// Whether a template writes: the spellings of the write words in file names and in the service a body
// calls, the reading names that must stay reading, and what cannot be judged.
#include "catalogue/writewords.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {
using Kind = WriteJudgement::Kind;

// A template as the catalogue holds them, calling `service`.
QByteArray calling(const QByteArray &service) {
  // The {firma_kodu} and {donem_kodu} placeholders stand bare where JSON wants a value, so the
  // rows using this body also need judgeTemplate() to cope with an unfilled template. The service
  // is pasted in unescaped and must hold no quote or backslash.
  return "{\n  \"session_id\": \"{session_id}\",\n  \"firma_kodu\": {firma_kodu},\n  \"donem_kodu\": {donem_kodu},\n  "
         "\"" +
         service + "\": {\"key\": {\"kodu\": \"C900001\"}}\n}\n";
}
} // namespace

// Lets Kind travel in a QVariant, which the test table's addColumn and QFETCH rely on. The macro
// has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(WriteJudgement::Kind)

class TestWriteWords : public QObject {
  Q_OBJECT
private slots:
  // Qt Test pairs this with judgement() by the _data suffix and runs judgement() once per row, so
  // the two names must change together.
  void judgement_data();
  void judgement();
  void fileThatCannotBeRead();
};

// The word column holds the folded stem, not the spelling found: GÜNCELLE and guncelleme both
// expect "guncelle". The service column stays empty when the name itself gives the word away, even
// though the body built for such a row calls a service with the same spelling.
void TestWriteWords::judgement_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QByteArray>("body"); // empty: a body calling the service of the name
  QTest::addColumn<Kind>("kind");
  QTest::addColumn<QString>("word");
  QTest::addColumn<QString>("service"); // where a body's service holds the word
  // Left empty as a marker: judgement() replaces it with a body whose service matches the row's
  // name, so name and body agree.
  const QByteArray own;

  // Spellings of writing names
  QTest::newRow("sil") << "scf_carikart_sil.json" << own << Kind::Writing << "sil"
                       << "";
  QTest::newRow("Sil") << "scf_carikart_Sil.json" << own << Kind::Writing << "sil"
                       << "";
  QTest::newRow("SIL") << "scf_carikart_SIL.json" << own << Kind::Writing << "sil"
                       << "";
  // The dotted capital İ must fold to a bare i. Full Unicode lower casing leaves a combining dot
  // after the i, which would break the match.
  QTest::newRow("SİL") << "scf_carikart_SİL.json" << own << Kind::Writing << "sil"
                       << "";
  QTest::newRow("silme") << "scf_carikart_silme.json" << own << Kind::Writing << "sil"
                         << "";
  QTest::newRow("siler") << "scf_carikart_siler.json" << own << Kind::Writing << "sil"
                         << "";
  QTest::newRow("guncelleme") << "scf_carikart_guncelleme.json" << own << Kind::Writing << "guncelle"
                              << "";
  QTest::newRow("GÜNCELLE") << "scf_carikart_GÜNCELLE.json" << own << Kind::Writing << "guncelle"
                            << "";
  QTest::newRow("değiştir") << "scf_stokkart_değiştir.json" << own << Kind::Writing << "degistir"
                            << "";
  QTest::newRow("delete") << "scf_carikart_delete.json" << own << Kind::Writing << "delete"
                          << "";
  QTest::newRow("Deleted") << "scf_carikart_Deleted.json" << own << Kind::Writing << "delete"
                           << "";
  // No separator or capital marks where the word begins, so it has to be found at the end of a
  // longer run of letters.
  QTest::newRow("run together") << "carikartsil.json" << own << Kind::Writing << "sil"
                                << "";
  QTest::newRow("run together in capitals") << "CARIKARTSIL.json" << own << Kind::Writing << "sil"
                                            << "";
  QTest::newRow("run together ekle") << "scf_carikartekle.json" << own << Kind::Writing << "ekle"
                                     << "";
  QTest::newRow("camel case") << "scfCarikartSil.json" << own << Kind::Writing << "sil"
                              << "";
  QTest::newRow("camel case English") << "addCustomer.json" << own << Kind::Writing << "add"
                                      << "";
  // The boundary lies before the last capital of the run, XML then Update. Splitting only where a
  // small letter meets a capital would miss it.
  QTest::newRow("after a run of capitals") << "XMLUpdate.json" << own << Kind::Writing << "update"
                                           << "";
  QTest::newRow("digit after") << "scf_carikart_kaydet2.json" << own << Kind::Writing << "kaydet"
                               << "";
  QTest::newRow("space before") << "scf_carikart sil.json" << own << Kind::Writing << "sil"
                                << "";
  QTest::newRow("hyphens") << "scf-carikart-sil.json" << own << Kind::Writing << "sil"
                           << "";
  // The dotless ı folds to i as well, hence the expected "kaydi".
  QTest::newRow("kaydı") << "scf_carikart_kaydı.json" << own << Kind::Writing << "kaydi"
                         << "";
  // The t of "kaydet" has softened to d, so the reported word does not occur letter for letter in
  // the name.
  QTest::newRow("kaydedilen") << "scf_carikart_kaydedilen.json" << own << Kind::Writing << "kaydet"
                              << "";
  QTest::newRow("variant") << "scf_fatura_ekle@dovizli.json" << own << Kind::Writing << "ekle"
                           << "";
  QTest::newRow("remove") << "scf_customer_remove.json" << own << Kind::Writing << "remove"
                          << "";
  // "saving" drops the e of "save", so a plain search for the stem would not find it either.
  QTest::newRow("saving") << "scf_customerSaving.json" << own << Kind::Writing << "save"
                          << "";
  QTest::newRow("insert") << "scf_customer_insert.json" << own << Kind::Writing << "insert"
                          << "";
  // These are full-width code points, not ASCII, and match only after they are mapped to their
  // ordinary letters.
  QTest::newRow("full-width letters") << "scf_carikart_ｓｉｌ.json" << own << Kind::Writing << "sil"
                                      << "";
  // Here ü is two code points, u and U+0308; it must give the same result as the single letter.
  QTest::newRow("decomposed ü") << "scf_carikart_gu\u0308ncelle.json" << own << Kind::Writing << "guncelle"
                                << "";

  // The service the body calls
  QTest::newRow("reading name, deleting body")
      << "scf_carikart_goster.json" << calling("scf_carikart_sil") << Kind::Writing << "sil"
      << "scf_carikart_sil";
  // The word comes back folded, "delete", while the service keeps the body's own spelling,
  // "scf_carikart_Delete".
  QTest::newRow("listing name, body Delete")
      << "scf_carikart_listele.json" << calling("scf_carikart_Delete") << Kind::Writing << "delete"
      << "scf_carikart_Delete";
  // Strict JSON allows neither the # comment nor the trailing commas, yet the body must still be
  // read far enough to find its service.
  QTest::newRow("body with a comment and a trailing comma")
      << "scf_carikart_goster.json"
      << QByteArray("{\"session_id\": \"{session_id}\", # oturum\n \"scf_carikart_guncelle\": {\"a\": 1,},}")
      << Kind::Writing << "guncelle"
      << "scf_carikart_guncelle";

  // Reading names stay reading
  QTest::newRow("listele") << "scf_carikart_listele.json" << own << Kind::Reading << ""
                           << "";
  QTest::newRow("liste") << "scf_carikart_liste.json" << own << Kind::Reading << ""
                         << "";
  QTest::newRow("goster") << "scf_carikart_goster.json" << own << Kind::Reading << ""
                          << "";
  QTest::newRow("getir") << "scf_stokkart_getir.json" << own << Kind::Reading << ""
                         << "";
  QTest::newRow("bilgi") << "sis_firma_bilgi.json" << own << Kind::Reading << ""
                         << "";
  QTest::newRow("sorgula") << "scf_bakiye_sorgula.json" << own << Kind::Reading << ""
                           << "";
  QTest::newRow("LİSTELE") << "SCF_CARİKART_LİSTELE.json" << own << Kind::Reading << ""
                           << "";
  // "tahsilat" has the letters s-i-l in its middle, as "kesilen" does in the next row; a bare
  // substring search would call both writing.
  QTest::newRow("tahsilat") << "scf_tahsilat_listele.json" << own << Kind::Reading << ""
                            << "";
  QTest::newRow("kesilen faturalar") << "scf_kesilen_faturalar.json" << own << Kind::Reading << ""
                                     << "";
  // Once folded, "kisiler" ends in "siler", which counts as writing when it stands as a word of
  // its own.
  QTest::newRow("kişiler") << "sis_kişiler_listele.json" << own << Kind::Reading << ""
                           << "";
  // "cekler" contains "ekle", and so do bekleyen, istekler and örnekler below. They guard the
  // run-together rule that makes "carikartekle" writing.
  QTest::newRow("çekler") << "bcs_çekler_listele.json" << own << Kind::Reading << ""
                          << "";
  QTest::newRow("bekleyen") << "bcs_bekleyen_cekler_getir.json" << own << Kind::Reading << ""
                            << "";
  QTest::newRow("istekler") << "sis_ISTEKLER_getir.json" << own << Kind::Reading << ""
                            << "";
  QTest::newRow("örnekler") << "sis_örnekler.json" << own << Kind::Reading << ""
                            << "";
  QTest::newRow("yetkili firma") << "sis_yetkili_firma_donem_sube_depo.json" << own << Kind::Reading << ""
                                 << "";
  QTest::newRow("versiyon") << "sis_versiyon.json" << own << Kind::Reading << ""
                            << "";
  // Begins with the letters of "add", which does count in addCustomer, where a capital ends the
  // word.
  QTest::newRow("address") << "scf_address_list.json" << own << Kind::Reading << ""
                           << "";
  // Ends in the letters of "edit", just as "exchange" in the next row ends in those of "change".
  QTest::newRow("credit") << "scf_credit_limit_get.json" << own << Kind::Reading << ""
                          << "";
  QTest::newRow("exchange rate") << "scf_exchange_rate_get.json" << own << Kind::Reading << ""
                                 << "";
  QTest::newRow("settings") << "getSettings.json" << own << Kind::Reading << ""
                            << "";
  // Brings its own body because calling() would add session and firma fields; here the login
  // object is the only key.
  QTest::newRow("login") << "login.json" << QByteArray("{\"login\": {\"username\": \"demo\"}}") << Kind::Reading << ""
                         << "";

  // What cannot be judged
  QTest::newRow("body does not read") << "scf_carikart_goster.json" << QByteArray("{\"scf_carikart_goster\": {")
                                      << Kind::Unknown << ""
                                      << "";
  // The body reads well but holds only session_id and firma_kodu, neither of which counts as a
  // service. A reading name does not make up for that.
  QTest::newRow("body names no service") << "scf_carikart_goster.json"
                                         << QByteArray("{\"session_id\": \"{session_id}\", \"firma_kodu\": 1}")
                                         << Kind::Unknown << ""
                                         << "";
  // Valid JSON, but a list has no keys from which a service could be taken.
  QTest::newRow("body is a list") << "scf_carikart_goster.json" << QByteArray("[1, 2]") << Kind::Unknown << ""
                                  << "";
  // The ѕ is U+0455, which looks like a Latin s. The name must neither match "sil" nor pass as
  // reading, and the body built from it carries the same letter.
  QTest::newRow("Cyrillic letter like s") << "scf_carikart_ѕil.json" << own << Kind::Unknown << ""
                                          << "";
  // A write word found in the body outweighs the doubt about the name, so the verdict is Writing,
  // not Unknown.
  QTest::newRow("an unreadable name still writes by its body")
      << "scf_carikart_ѕil.json" << calling("scf_carikart_sil") << Kind::Writing << "sil"
      << "scf_carikart_sil";
}

void TestWriteWords::judgement() {
  QFETCH(QString, name);
  QFETCH(QByteArray, body);
  QFETCH(Kind, kind);
  QFETCH(QString, word);
  QFETCH(QString, service);
  // For "scf_carikart_sil.json" the body calls "scf_carikart_sil". Each name in the table has to
  // end in ".json", since five characters are cut off unchecked.
  if (body.isEmpty())
    body = calling(name.chopped(5).toUtf8()); // the name without ".json"
  const WriteJudgement judged = judgeTemplate(name.toStdString(), body.toStdString());
  QCOMPARE(judged.kind, kind);
  QCOMPARE(QString::fromStdString(judged.word), word);
  QCOMPARE(QString::fromStdString(judged.service), service);
  // An Unknown verdict must explain itself in both languages; only the presence of the texts is
  // checked, so their wording may change freely.
  if (kind == Kind::Unknown)
    QVERIFY(!judged.why.empty() && !judged.whyTurkish.empty());
}

// An unreadable body can hide a write, so a reading name alone yields Unknown, while a write word
// in the name settles the matter without the file.
void TestWriteWords::fileThatCannotBeRead() {
  QTemporaryDir folder;
  // The temporary folder is new and empty, so no file of this name can exist in it.
  const std::filesystem::path missing = std::filesystem::path(folder.path().toStdString()) / "yok.json";
  QCOMPARE(judgeTemplateFile("scf_carikart_goster.json", missing).kind, Kind::Unknown);
  // the name alone says enough
  QCOMPARE(judgeTemplateFile("scf_carikart_sil.json", missing).kind, Kind::Writing);
}

// Starts the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestWriteWords)
#include "test_writewords.moc"
