// TForm1, the console's main form: the 107 controls of its layout table, the
// one reference to the document server (F), and one click handler per
// button, named after the button with Click appended.
//
// Handlers are grouped by what they work on, one source file per group:
//   ClVostel_connection.cpp  start-up creation and the server reference buttons
//   ClVostel_panel.cpp       saving the message panel
//   ClVostel_company.cpp     company, working month and reference date
//   ClVostel_documents.cpp   uploads, import runs, warehouse submissions
//   ClVostel_queries.cpp     list queries, long-running list queries
//   ClVostel_master.cpp      codes and versions, switches, partner and product records
//
// A handler reports by exception: anything it throws ends the click and goes
// to the application's exception handler (the standard error box); com::Abort
// ends it silently. The form, the panel and F survive every such end.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "com/com.h"
#include "console/form/display.h"
#include "console/handlers/server_call.h"
#include "console/handlers/server_connector.h"
#include "console/files/settings.h"
#include "ui/backend.h"
#include "ui/controls.h"
#include "ui/form.h"
#include "ui/string_list.h"
#include "vostel/VostelServer_TLB.h"
#include "vostel/call_frame.h"

namespace console {

class TForm1 {
 public:
  // Builds the window from the layout table on `app` (hidden until
  // app.Run). Does not create the server: the program calls FormCreate once
  // the form exists. `app` and `settings` must outlive the form.
  TForm1(ui::Backend& app, const Settings& settings, ServerConnector connector);
  // Releases F, then the window and its controls.
  ~TForm1();
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;

  // --- Controls, in layout (tab) order; owned by Window() -------------------
  ui::Button* GetFirme = nullptr;
  ui::ListBox* LFirme = nullptr;
  ui::ListBox* LLuni = nullptr;
  ui::Button* GetLuni = nullptr;
  ui::Button* SetNumeFirma = nullptr;
  ui::Button* SetLunaLucru = nullptr;
  ui::Button* SenDocFile = nullptr;
  ui::Memo* Erori = nullptr;
  ui::Button* Button3 = nullptr;
  ui::Button* GetParteneri = nullptr;
  ui::Button* GetArticole = nullptr;
  ui::Button* getstocart = nullptr;
  ui::Button* GetSoldPart = nullptr;
  ui::Button* GetListaPers = nullptr;
  ui::Button* GetDetaliisold = nullptr;
  ui::Button* GetListaGest = nullptr;
  ui::Button* Button1 = nullptr;
  ui::Button* Button2 = nullptr;
  ui::Button* Button4 = nullptr;
  ui::Button* Button5 = nullptr;
  ui::Button* Button6 = nullptr;
  ui::Button* getlistalocalitati = nullptr;
  ui::Button* getnomarticole = nullptr;
  ui::Button* getsolduri = nullptr;
  ui::Button* getlistacarnete = nullptr;
  ui::Button* getnextnumar = nullptr;
  ui::Button* Button7 = nullptr;
  ui::Button* addpart = nullptr;
  ui::Button* SendDocComanda = nullptr;
  ui::Button* Button8 = nullptr;
  ui::Button* Button9 = nullptr;
  ui::Button* Button11 = nullptr;
  ui::Button* Button12 = nullptr;
  ui::Button* Button13 = nullptr;
  ui::Button* Button14 = nullptr;
  ui::Button* Button15 = nullptr;
  ui::Button* Button16 = nullptr;
  ui::Button* Button17 = nullptr;
  ui::Button* JAQ = nullptr;
  ui::Button* Button19 = nullptr;
  ui::Button* Button20 = nullptr;
  ui::Button* Button21 = nullptr;
  ui::Button* Button22 = nullptr;
  ui::Button* Button23 = nullptr;
  ui::Button* Button24 = nullptr;
  ui::Button* Button25 = nullptr;
  ui::Button* Button26 = nullptr;
  ui::Edit* Edit2 = nullptr;
  ui::Button* Button27 = nullptr;
  ui::Edit* Edit3 = nullptr;
  ui::Button* Button28 = nullptr;
  ui::Button* Button29 = nullptr;
  ui::Button* Button30 = nullptr;
  ui::Button* Button31 = nullptr;
  ui::Button* GetInfoIesiriExt = nullptr;
  ui::Button* Button32 = nullptr;
  ui::Button* Button33 = nullptr;
  ui::Button* Button34 = nullptr;
  ui::Button* Button35 = nullptr;
  ui::Button* Button36 = nullptr;
  ui::Button* Button37 = nullptr;
  ui::Button* Button38 = nullptr;
  ui::Button* Button40 = nullptr;
  ui::Button* Button41 = nullptr;
  ui::Button* SENDTRANSF = nullptr;
  ui::Button* IMPTRANSF = nullptr;
  ui::Button* sasasas = nullptr;
  ui::Button* sdgsgsd = nullptr;
  ui::Button* GETPRODUCTS = nullptr;
  ui::Button* GETCMDFURN = nullptr;
  ui::Button* SETRECEIVINGLIST = nullptr;
  ui::Button* ss = nullptr;
  ui::Button* GETINVENTORYORDERS = nullptr;
  ui::Button* SetInvetoryORDERS = nullptr;
  ui::Button* GetDispozitiiDeLivrare = nullptr;
  ui::Button* setPickedList = nullptr;
  ui::Button* SendMonetar = nullptr;
  ui::Button* BStartImpMonetar = nullptr;
  ui::Button* SAVETOFILE = nullptr;
  ui::Button* bgetdeliveryorders = nullptr;
  ui::Button* SetDeliveryOrders = nullptr;
  ui::Button* GetListaCarneteExt = nullptr;
  ui::Button* GetInfoCmdNefacturate = nullptr;
  ui::Button* GetNomLocalitati = nullptr;
  ui::Button* GetMonede = nullptr;
  ui::Button* bnc = nullptr;
  ui::Button* snc = nullptr;
  ui::Button* xxx = nullptr;
  ui::Button* AddProduct0 = nullptr;
  ui::Button* Button10 = nullptr;
  ui::Button* ActualizAcceptat = nullptr;
  ui::Button* GetReceptii = nullptr;
  ui::Button* getInfoCmdBon = nullptr;
  ui::Button* GetInfoCmdBonuri = nullptr;
  ui::Button* getincasarifactura = nullptr;
  ui::Button* sendplati = nullptr;
  ui::Button* ImportPlati = nullptr;
  ui::Button* getniratr = nullptr;
  ui::Button* modiproduct = nullptr;
  ui::Button* getstociniamb = nullptr;
  ui::Button* GetMisdacriAmbalaje = nullptr;
  ui::Button* Button18 = nullptr;
  ui::Button* Button39 = nullptr;
  ui::Button* Button42 = nullptr;
  ui::Button* Button43 = nullptr;
  ui::Edit* Edit1 = nullptr;
  ui::Button* Button44 = nullptr;
  ui::OpenDialog* OpenDialog1 = nullptr;

  // --- Server connection ----------------------------------------------------
  // The form's create event: local creation when F is empty.
  void FormCreate();
  void Button42Click();
  void Button43Click();

  // --- Message panel --------------------------------------------------------
  void SAVETOFILEClick();

  // --- Company, working month and reference date ---------------------------
  void GetFirmeClick();
  void GetLuniClick();
  void SetNumeFirmaClick();
  void SetLunaLucruClick();
  void Button44Click();

  // --- Document file upload -------------------------------------------------
  void SenDocFileClick();
  void SendDocComandaClick();
  void Button16Click();
  void Button32Click();
  void SENDTRANSFClick();
  void sasasasClick();
  void SendMonetarClick();
  void sncClick();
  void sendplatiClick();

  // --- Import runs ----------------------------------------------------------
  void Button3Click();
  void Button8Click();
  void Button17Click();
  void Button33Click();
  void IMPTRANSFClick();
  void sdgsgsdClick();
  void BStartImpMonetarClick();
  void bncClick();
  void ImportPlatiClick();

  // --- Warehouse record submissions ----------------------------------------
  void Button20Click();
  void SETRECEIVINGLISTClick();
  void ssClick();
  void SetInvetoryORDERSClick();
  void setPickedListClick();
  void SetDeliveryOrdersClick();
  void ActualizAcceptatClick();
  void Button39Click();

  // --- List queries ---------------------------------------------------------
  void GetParteneriClick();
  void GetArticoleClick();
  void GetSoldPartClick();
  void GetListaPersClick();
  void GetDetaliisoldClick();
  void GetListaGestClick();
  void Button2Click();
  void Button4Click();
  void Button5Click();
  void Button6Click();
  void getlistalocalitatiClick();
  void getsolduriClick();
  void getlistacarneteClick();
  void getnextnumarClick();
  void Button7Click();
  void Button23Click();
  void Button24Click();
  void Button25Click();
  void Button26Click();
  void Button28Click();
  void Button29Click();
  void Button30Click();
  void Button31Click();
  void GetInfoIesiriExtClick();
  void Button34Click();
  void Button37Click();
  void Button40Click();
  void Button41Click();
  void GETPRODUCTSClick();
  void GETCMDFURNClick();
  void GETINVENTORYORDERSClick();
  void bgetdeliveryordersClick();
  void GetListaCarneteExtClick();
  void GetInfoCmdNefacturateClick();
  void GetNomLocalitatiClick();
  void GetMonedeClick();
  void Button10Click();
  void getInfoCmdBonClick();
  void GetInfoCmdBonuriClick();
  void getincasarifacturaClick();
  void getniratrClick();
  void getstociniambClick();
  void GetMisdacriAmbalajeClick();
  void Button18Click();

  // --- Long-running list queries -------------------------------------------
  void getstocartClick();
  void getnomarticoleClick();
  void JAQClick();
  void Button19Click();
  void Button22Click();
  void GetDispozitiiDeLivrareClick();
  void GetReceptiiClick();

  // --- Code, number and version queries ------------------------------------
  void Button1Click();
  void Button9Click();
  void Button15Click();
  void Button21Click();

  // --- Lookup and behaviour switches ---------------------------------------
  void Button11Click();
  void Button12Click();
  void Button13Click();
  void Button14Click();
  void Button27Click();
  void Button35Click();
  void Button36Click();
  void Button38Click();

  // --- Partner and product records -----------------------------------------
  void addpartClick();
  void xxxClick();
  void AddProduct0Click();
  void modiproductClick();

  // --- What handlers use ----------------------------------------------------

  // The server that F holds. Throws com::Error kNotConnectedMessage when F
  // is empty, so a call through the empty reference ends the handler with a
  // clear message and sends nothing.
  IVostelObject& Server() const { return RequireServer(F); }

  // The one way a handler calls the server: `operation` on F with `args`, or
  // the operation of a call frame with the frame's ins (its outs receive the
  // answer). A failure HRESULT throws at the call (com::OleCheck: com::OleError,
  // or com::Abort for the silent abort code); an empty F throws as Server()
  // does and sends nothing. Example:
  //   com::Variant luni;
  //   Call(&IVostelObject::GetLuni, firma.Get(), luni.Out());
  template <class... P, class... A>
  void Call(HRESULT (STDMETHODCALLTYPE IVostelObject::*operation)(P...), A&&... args) const {
    com::OleCheck((Server().*operation)(std::forward<A>(args)...));
  }
  void Call(vostel::CallFrame& frame) const;

  // Creation of the server, only when F is empty; on failure F stays empty
  // and the creation's com::Error propagates. Local: on this machine.
  // Remote: on Config()'s [Server] RemoteMachine.
  void CreateLocalIfEmpty();
  void CreateRemoteIfEmpty();
  // True when F holds a reference.
  bool Connected() const { return static_cast<bool>(F); }

  // The plain message box (no icon, one OK, the application title).
  void ShowMessage(std::string_view text) const { app_.ShowMessage(text); }

  // The settings: built-in paths and sample arguments with their defaults.
  const Settings& Config() const { return settings_; }
  ui::Backend& App() const { return app_; }
  ui::Form& Window() const { return *window_; }

 private:
  ui::Backend& app_;
  const Settings& settings_;
  ServerConnector connector_;
  std::unique_ptr<ui::Form> window_;

  // The one reference to the document server: empty, or one counted
  // reference. Set only by the creation helpers when empty; emptied only by
  // Button42Click and by the destructor.
  com::ComPtr<IVostelObject> F;
};

}  // namespace console
