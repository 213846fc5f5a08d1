/*
 * Gives tests typed access to the widgets of the real main window. Building the object first runs
 * the WsTest constructor, then the initialisers of the pointers below, each of which searches the
 * finished window by name and checks the class. The tests therefore need no null checks: a window
 * that was built has every pointer set. The window keeps ownership of the widgets, so the pointers
 * must not be deleted or used after it is gone.
 */
#pragma once

#include "app/wstest.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTreeWidget>
#include <QWidget>

#include "app/widgets/elidinglabel.h"
#include "app/widgets/inputedit.h"
#include "app/widgets/sizedlineedit.h"

// The main window as the tests drive it: one pointer per widget of the form (forms/wstest.ui), named
// as the form names it and found by that object name when the window is built. A widget that is
// missing, not unique or of another class stops the test at once.
class WindowUnderTest : public WsTest {
public:
  // Nothing to do here, as the initialisers of the fields do the work once the base class is
  // complete.
  WindowUnderTest() = default;

private:
  // The one widget of the window named `name`; fails the run when there is none or more than one.
  QWidget *formWidgetNamed(const char *name) const;
  // The same, of class T; fails the run when it is of another class.
  template <class T> T *formWidget(const char *name) const {
    QWidget *widget = formWidgetNamed(name);
    // Accepts T and classes derived from it; the cast gives null for anything else.
    auto *typed = dynamic_cast<T *>(widget);
    if (typed == nullptr)
      failWrongClass(name, widget);
    return typed;
  }
  // Static, as it needs only its arguments, and noreturn, so that formWidget() goes on to its
  // return only with a valid pointer.
  [[noreturn]] static void failWrongClass(const char *name, const QWidget *widget);

public:
  // The fields are set from top to bottom, so when several widgets do not fit, the run stops at
  // the first of them. The compiler does not compare the text with the field name; both have to be
  // changed together when the form renames a widget.
  QLabel *lbl_Logo = formWidget<QLabel>("lbl_Logo");
  QLabel *lbl_Adres = formWidget<QLabel>("lbl_Adres");
  // Asks for the application's own class: a plain QLineEdit of this name in the form would stop
  // the run.
  SizedLineEdit *txt_Adres = formWidget<SizedLineEdit>("txt_Adres");
  QLabel *lbl_ApiKey = formWidget<QLabel>("lbl_ApiKey");
  SizedLineEdit *txt_ApiKey = formWidget<SizedLineEdit>("txt_ApiKey");
  QLabel *lbl_KullaniciAdi = formWidget<QLabel>("lbl_KullaniciAdi");
  SizedLineEdit *txt_KullaniciAdi = formWidget<SizedLineEdit>("txt_KullaniciAdi");
  QLabel *lbl_Sifre = formWidget<QLabel>("lbl_Sifre");
  SizedLineEdit *txt_Sifre = formWidget<SizedLineEdit>("txt_Sifre");
  QLabel *lbl_FirmaKodu = formWidget<QLabel>("lbl_FirmaKodu");
  SizedLineEdit *txt_FirmaKodu = formWidget<SizedLineEdit>("txt_FirmaKodu");
  QLabel *lbl_DonemKodu = formWidget<QLabel>("lbl_DonemKodu");
  SizedLineEdit *txt_DonemKodu = formWidget<SizedLineEdit>("txt_DonemKodu");
  QLabel *lbl_Lang = formWidget<QLabel>("lbl_Lang");
  QComboBox *cmb_Lang = formWidget<QComboBox>("cmb_Lang");
  QLabel *lbl_Font = formWidget<QLabel>("lbl_Font");
  QComboBox *cmb_Font = formWidget<QComboBox>("cmb_Font");
  ElidingLabel *lbl_ServisBilgiDurum = formWidget<ElidingLabel>("lbl_ServisBilgiDurum");
  QPushButton *btn_Iptal = formWidget<QPushButton>("btn_Iptal");
  QPushButton *btn_Login = formWidget<QPushButton>("btn_Login");
  QPushButton *btn_Logout = formWidget<QPushButton>("btn_Logout");
  QPushButton *btn_YetkiliFirmaDonemler = formWidget<QPushButton>("btn_YetkiliFirmaDonemler");
  QPushButton *btn_Baglanti = formWidget<QPushButton>("btn_Baglanti");
  QPushButton *btn_ParametreKaydet = formWidget<QPushButton>("btn_ParametreKaydet");
  QPushButton *btn_Kapat = formWidget<QPushButton>("btn_Kapat");
  QSplitter *spl_Ana = formWidget<QSplitter>("spl_Ana");
  // For a field of type QWidget the cast cannot fail, so only the name and its being unique are
  // checked.
  QWidget *wdg_Katalog = formWidget<QWidget>("wdg_Katalog");
  QLineEdit *txt_Ara = formWidget<QLineEdit>("txt_Ara");
  // The type given here decides what is checked, not the prefix of the name.
  QTreeWidget *lsv_Servisler = formWidget<QTreeWidget>("lsv_Servisler");
  QLabel *lbl_ServisSayisi = formWidget<QLabel>("lbl_ServisSayisi");
  QPushButton *btn_ServisLinki = formWidget<QPushButton>("btn_ServisLinki");
  QPushButton *btn_JsonGuncelle = formWidget<QPushButton>("btn_JsonGuncelle");
  QTabWidget *tab_Genel = formWidget<QTabWidget>("tab_Genel");
  // Found whether its page is showing or not, because the search follows parents and children and
  // not visibility.
  QWidget *tab_IstekCevap = formWidget<QWidget>("tab_IstekCevap");
  QSplitter *spl_IstekCevap = formWidget<QSplitter>("spl_IstekCevap");
  QWidget *wdg_Input = formWidget<QWidget>("wdg_Input");
  ElidingLabel *lbl_ServisYolu = formWidget<ElidingLabel>("lbl_ServisYolu");
  QPushButton *btn_InputToFile = formWidget<QPushButton>("btn_InputToFile");
  // InputEdit is required here, while txe_Response and txe_Code below, with the same prefix, are
  // asked for as QPlainTextEdit.
  InputEdit *txe_Input = formWidget<InputEdit>("txe_Input");
  QLineEdit *txt_InputAra = formWidget<QLineEdit>("txt_InputAra");
  ElidingLabel *lbl_InputAraDurum = formWidget<ElidingLabel>("lbl_InputAraDurum");
  // Names are looked up in the whole window and not per panel, so the similar buttons of the
  // response need names of their own, such as btn_ResponseOnceki.
  QPushButton *btn_InputOnceki = formWidget<QPushButton>("btn_InputOnceki");
  QPushButton *btn_InputSonraki = formWidget<QPushButton>("btn_InputSonraki");
  ElidingLabel *lbl_InputLineCharBilgi = formWidget<ElidingLabel>("lbl_InputLineCharBilgi");
  QWidget *wdg_Response = formWidget<QWidget>("wdg_Response");
  QLineEdit *txt_WsAdres = formWidget<QLineEdit>("txt_WsAdres");
  QPushButton *btn_Calistir = formWidget<QPushButton>("btn_Calistir");
  QPlainTextEdit *txe_Response = formWidget<QPlainTextEdit>("txe_Response");
  QLineEdit *txt_ResponseAra = formWidget<QLineEdit>("txt_ResponseAra");
  ElidingLabel *lbl_ResponseAraDurum = formWidget<ElidingLabel>("lbl_ResponseAraDurum");
  QPushButton *btn_ResponseOnceki = formWidget<QPushButton>("btn_ResponseOnceki");
  QPushButton *btn_ResponseSonraki = formWidget<QPushButton>("btn_ResponseSonraki");
  ElidingLabel *lbl_ResponseLineCharBilgi = formWidget<ElidingLabel>("lbl_ResponseLineCharBilgi");
  ElidingLabel *lbl_ResponseBilgi = formWidget<ElidingLabel>("lbl_ResponseBilgi");
  QWidget *tab_Bilgi = formWidget<QWidget>("tab_Bilgi");
  QLabel *lbl_Bilgi = formWidget<QLabel>("lbl_Bilgi");
  QWidget *tab_Ornek = formWidget<QWidget>("tab_Ornek");
  QLabel *lbl_SeciliServis = formWidget<QLabel>("lbl_SeciliServis");
  QLineEdit *txt_SeciliServis = formWidget<QLineEdit>("txt_SeciliServis");
  QLabel *lbl_Dil = formWidget<QLabel>("lbl_Dil");
  QComboBox *cmb_Dil = formWidget<QComboBox>("cmb_Dil");
  // A widget added to the form needs a line like these before tests can reach it as a field; one
  // removed from the form must go here too, or no window can be built.
  QPlainTextEdit *txe_Code = formWidget<QPlainTextEdit>("txe_Code");
};
