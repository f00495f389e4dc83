// The one list of IVostelObject's operations, in interface order.
//
// Every place that needs to know an operation's name, position or parameters
// (the interface declaration, the operation metadata, the frame object that
// packs calls into frames, the dispatcher that unpacks them, the call trace
// and the remote marshaller) expands this table, so they cannot drift apart.
//
// VOSTEL_OPERATIONS(OP, GAP) expands
//   OP(position, Name, (KIND, ParamName), ...)  for an operation the console calls,
//   GAP(position)                               for a position kept only for order.
// KIND is one of IN_BSTR, IN_LONG, IN_VARIANT, OUT_BSTR, OUT_LONG, OUT_DOUBLE,
// OUT_VARIANT; out parameters come after the in parameters.
#pragma once

// This is the common tail of the list queries: a Status long, then the Lista variant. It expands
// to two comma-separated tuples inside an OP's argument list, so each use adds two to the
// parameter count that VOSTEL_FOR_EACH sees. It also keeps the outs after the ins, as long as it
// is written last. Changing it changes the signature of every operation that names it.
#define VOSTEL_LIST_QUERY_OUTS (OUT_LONG, Status), (OUT_VARIANT, Lista)

// Positions must run 1..171, each exactly once and ascending: operations.cpp static_asserts this
// order, and kOperationCount is 171. A position's vtable slot is kFirstOperationSlot + position -
// 1, so GetParteneri at 9 sits in slot 15. Every OP here names at least one parameter, and the
// most any has is seven (getlistaincasari: five ins plus the two list outs), within the one to
// eight that VOSTEL_FOR_EACH accepts. Names become identifiers through token pasting (Op::name,
// k##name##Params), so they must be unique valid identifiers; FindOperation matches them
// case-sensitively. Turning a GAP into an OP changes the counts operations_test checks, 96 used
// and 75 reserved. GAPs may share a row because each expander emits a complete item.
#define VOSTEL_OPERATIONS(OP, GAP)                                                        \
  OP(1, GetFirme, (OUT_VARIANT, Firme))                                                   \
  OP(2, GetLuni, (IN_BSTR, Firma), (OUT_VARIANT, Luni))                                   \
  OP(3, SetNumeFirma, (IN_BSTR, Firma), (OUT_LONG, Status))                               \
  OP(4, SetLunaLucru, (IN_LONG, An), (IN_LONG, Luna), (OUT_LONG, Status))                 \
  OP(5, SendDocFile, (IN_VARIANT, Linii))                                                 \
  OP(6, VerifFacturi, (OUT_LONG, Rezultat))                                               \
  OP(7, GetErori, (OUT_VARIANT, Erori))                                                   \
  OP(8, ImportFacturi, (OUT_LONG, Numar))                                                 \
  OP(9, GetParteneri, VOSTEL_LIST_QUERY_OUTS)                                             \
  GAP(10)                                                                                 \
  GAP(11)                                                                                 \
  OP(12, GetSoldPart, (IN_BSTR, CodFiscal), VOSTEL_LIST_QUERY_OUTS)                       \
  OP(13, GetListaPers, VOSTEL_LIST_QUERY_OUTS)                                            \
  OP(14, GetDetaliisold, (IN_BSTR, CodFiscal), VOSTEL_LIST_QUERY_OUTS)                    \
  OP(15, GetListaGest, VOSTEL_LIST_QUERY_OUTS)                                            \
  GAP(16)                                                                                 \
  GAP(17)                                                                                 \
  GAP(18)                                                                                 \
  OP(19, GenCodart, (OUT_LONG, Cod))                                                      \
  OP(20, GetPretArt, (IN_BSTR, Articol), (IN_BSTR, CatPret), VOSTEL_LIST_QUERY_OUTS)      \
  OP(21, Getclaseart, VOSTEL_LIST_QUERY_OUTS)                                             \
  OP(22, getcatpret, VOSTEL_LIST_QUERY_OUTS)                                              \
  OP(23, getlistartcatpret, VOSTEL_LIST_QUERY_OUTS)                                       \
  GAP(24)                                                                                 \
  OP(25, GetArticole, VOSTEL_LIST_QUERY_OUTS)                                             \
  GAP(26)                                                                                 \
  OP(27, getlistacarnete, VOSTEL_LIST_QUERY_OUTS)                                         \
  GAP(28)                                                                                 \
  OP(29, getlistaincasari, (IN_LONG, AnStart), (IN_LONG, LunaStart), (IN_LONG, AnStop),   \
     (IN_LONG, LunaStop), (IN_LONG, Partener), VOSTEL_LIST_QUERY_OUTS)                    \
  OP(30, addpart, (IN_BSTR, Record), (OUT_LONG, Status))                                  \
  OP(31, ImportComenzi, (OUT_LONG, Numar))                                                \
  OP(32, VerifComenzi, (OUT_LONG, Rezultat))                                              \
  GAP(33)                                                                                 \
  GAP(34)                                                                                 \
  GAP(35)                                                                                 \
  OP(36, SetCautareNPART, (IN_BSTR, Cheie))                                               \
  OP(37, SetCautareNART, (IN_BSTR, Cheie))                                                \
  OP(38, GetVersiuni, (OUT_DOUBLE, VersiuneM), (OUT_DOUBLE, VersiuneS), (OUT_LONG, Status)) \
  GAP(39)                                                                                 \
  GAP(40)                                                                                 \
  GAP(41)                                                                                 \
  GAP(42)                                                                                 \
  GAP(43)                                                                                 \
  GAP(44)                                                                                 \
  OP(45, GetArticoleVandute, (IN_BSTR, Partener), (IN_LONG, Gestiune), (IN_LONG, An),     \
     (IN_LONG, Luna), VOSTEL_LIST_QUERY_OUTS)                                             \
  OP(46, GetLastArticoleVandute, (IN_BSTR, Numar), (IN_BSTR, Partener),                   \
     (IN_LONG, Gestiune), (IN_LONG, Luni), VOSTEL_LIST_QUERY_OUTS)                        \
  OP(47, GetDocFromFile, (IN_BSTR, Cale), (OUT_LONG, Rezultat))                           \
  OP(48, GetNextPartID, (OUT_LONG, Status), (OUT_BSTR, Id))                               \
  OP(49, GetIstoricvanzari, (IN_LONG, Partener), (IN_LONG, An), (IN_LONG, Luna),          \
     (OUT_LONG, Status), (OUT_LONG, NrLinii))                                             \
  OP(50, GetNextIstoricvanzari, (OUT_LONG, Sfarsit), (OUT_BSTR, Linie))                   \
  OP(51, GetComenziNefacturate, VOSTEL_LIST_QUERY_OUTS)                                   \
  OP(52, GetInfoComenzi, VOSTEL_LIST_QUERY_OUTS)                                          \
  OP(53, getsolduri, VOSTEL_LIST_QUERY_OUTS)                                              \
  GAP(54)                                                                                 \
  OP(55, GetVanzari, VOSTEL_LIST_QUERY_OUTS)                                              \
  OP(56, getintr, VOSTEL_LIST_QUERY_OUTS)                                                 \
  OP(57, getlistalocalitati, VOSTEL_LIST_QUERY_OUTS)                                      \
  OP(58, SETCLASA, (IN_BSTR, Clasa))                                                      \
  OP(59, GETOFERTE, VOSTEL_LIST_QUERY_OUTS)                                               \
  OP(60, GetInfoBon, (IN_LONG, Bon), VOSTEL_LIST_QUERY_OUTS)                              \
  OP(61, GetInfoBonExt, (IN_LONG, Bon), (IN_LONG, Gestiune), VOSTEL_LIST_QUERY_OUTS)      \
  OP(62, GetInfoIesiri, (IN_LONG, Document), VOSTEL_LIST_QUERY_OUTS)                      \
  OP(63, GetInfoIesiriExt, (IN_LONG, Tip), (IN_LONG, Document), VOSTEL_LIST_QUERY_OUTS)   \
  GAP(64)                                                                                 \
  GAP(65)                                                                                 \
  OP(66, VerifBonuriConsum, (OUT_LONG, Rezultat))                                         \
  OP(67, ImportBonuriConsum, (OUT_LONG, Numar))                                           \
  OP(68, GetListadelegati, VOSTEL_LIST_QUERY_OUTS)                                        \
  OP(69, SETIMPLICITACCEPTAT, (IN_LONG, Acceptat))                                        \
  OP(70, GetListaOferte, VOSTEL_LIST_QUERY_OUTS)                                          \
  GAP(71)                                                                                 \
  GAP(72)                                                                                 \
  GAP(73)                                                                                 \
  GAP(74)                                                                                 \
  GAP(75)                                                                                 \
  GAP(76)                                                                                 \
  OP(77, CheckDoc, (IN_BSTR, Tip), (IN_BSTR, Serie), (IN_LONG, Numar), (OUT_LONG, Status), \
     (OUT_LONG, Exista))                                                                  \
  OP(78, GetListaBanci, VOSTEL_LIST_QUERY_OUTS)                                           \
  OP(79, VerifIncasari, (OUT_LONG, Rezultat))                                             \
  OP(80, ImportIncasari, (OUT_LONG, Numar))                                               \
  OP(81, GetTranzactiiInCurs, VOSTEL_LIST_QUERY_OUTS)                                     \
  OP(82, VerifTransferuri, (OUT_LONG, Rezultat))                                          \
  OP(83, ImportTransferuri, (OUT_LONG, Numar))                                            \
  OP(84, VerifIntrari, (OUT_LONG, Rezultat))                                              \
  OP(85, ImportIntrari, (OUT_LONG, Numar))                                                \
  GAP(86)                                                                                 \
  OP(87, GETCMDFURN, VOSTEL_LIST_QUERY_OUTS)                                              \
  OP(88, AddProduct0, (IN_BSTR, Record), (OUT_LONG, Status))                              \
  OP(89, SETRECEIVINGLIST, (IN_VARIANT, Records), (OUT_LONG, Rezultat))                   \
  OP(90, GETRECEIVINGSTATUS, (IN_BSTR, Receptie), (IN_BSTR, Gestiune), (IN_BSTR, Operator), \
     (OUT_BSTR, Stare))                                                                   \
  OP(91, GETINVENTORYORDERS, (IN_BSTR, UM), VOSTEL_LIST_QUERY_OUTS)                       \
  OP(92, SETINVENTORYORDERS, (IN_VARIANT, Records), (OUT_LONG, Rezultat))                 \
  OP(93, GetDispozitiiDeLivrare, (IN_BSTR, Gestiune), VOSTEL_LIST_QUERY_OUTS)             \
  OP(94, setPickedList, (IN_VARIANT, Records), (OUT_LONG, Rezultat))                      \
  GAP(95)                                                                                 \
  OP(96, VerifMonetare, (OUT_LONG, Rezultat))                                             \
  OP(97, ImportMonetare, (OUT_LONG, Numar))                                               \
  OP(98, GetStocart, VOSTEL_LIST_QUERY_OUTS)                                              \
  GAP(99)                                                                                 \
  GAP(100)                                                                                \
  GAP(101)                                                                                \
  OP(102, GetDeliveryOrders, VOSTEL_LIST_QUERY_OUTS)                                      \
  OP(103, SetDeliveryOrders, (IN_VARIANT, Records), (OUT_LONG, Rezultat))                 \
  OP(104, GetListaCarneteExt, VOSTEL_LIST_QUERY_OUTS)                                     \
  OP(105, GetInfoCmdNefacturate, VOSTEL_LIST_QUERY_OUTS)                                  \
  OP(106, GetNomLocalitati, VOSTEL_LIST_QUERY_OUTS)                                       \
  OP(107, GetMonede, VOSTEL_LIST_QUERY_OUTS)                                              \
  OP(108, VerifNoteContabile, (OUT_LONG, Rezultat))                                       \
  OP(109, ImportNoteContabile, (OUT_LONG, Numar))                                         \
  OP(110, GETPRODUCTS, (IN_BSTR, DataModificare), VOSTEL_LIST_QUERY_OUTS)                 \
  OP(111, ModificaPart, (IN_BSTR, Record), (OUT_LONG, Status))                            \
  OP(112, GetInfoCmdSub, VOSTEL_LIST_QUERY_OUTS)                                          \
  GAP(113)                                                                                \
  OP(114, ActualizAcceptat, (IN_VARIANT, Records), (OUT_LONG, Rezultat))                  \
  OP(115, GetReceptii, VOSTEL_LIST_QUERY_OUTS)                                            \
  OP(116, GetInfocmdBon, (IN_LONG, Comanda), VOSTEL_LIST_QUERY_OUTS)                      \
  OP(117, GetInfoCmdBonuri, (IN_LONG, Comanda), VOSTEL_LIST_QUERY_OUTS)                   \
  OP(118, getincasarifactura, (IN_LONG, An), (IN_LONG, Luna), (IN_LONG, Zi),              \
     (IN_LONG, Tip), (IN_BSTR, Factura), (OUT_VARIANT, Lista))                            \
  OP(119, VerifPlati, (OUT_LONG, Rezultat))                                               \
  OP(120, ImportPlati, (OUT_LONG, Numar))                                                 \
  OP(121, GetNirAtr, VOSTEL_LIST_QUERY_OUTS)                                              \
  GAP(122)                                                                                \
  OP(123, modiproduct, (IN_BSTR, Record), (OUT_LONG, Status))                             \
  GAP(124)                                                                                \
  GAP(125)                                                                                \
  GAP(126)                                                                                \
  OP(127, GetStocInitialAmbalaj, (IN_LONG, An), (IN_LONG, Luna), VOSTEL_LIST_QUERY_OUTS)  \
  OP(128, GetMiscarriAmbalaje, (IN_LONG, AnStart), (IN_LONG, LunaStart), (IN_LONG, AnStop), \
     (IN_LONG, LunaStop), VOSTEL_LIST_QUERY_OUTS)                                         \
  GAP(129) GAP(130) GAP(131) GAP(132) GAP(133) GAP(134) GAP(135) GAP(136) GAP(137)        \
  GAP(138) GAP(139) GAP(140) GAP(141) GAP(142) GAP(143) GAP(144) GAP(145) GAP(146)        \
  GAP(147)                                                                                \
  OP(148, SetCantReceptii, (IN_LONG, Document), (IN_BSTR, Tip), (IN_LONG, Gestiune),      \
     (IN_VARIANT, Records), (OUT_LONG, Rezultat))                                         \
  GAP(149) GAP(150) GAP(151) GAP(152) GAP(153) GAP(154) GAP(155) GAP(156) GAP(157)        \
  GAP(158) GAP(159) GAP(160) GAP(161) GAP(162) GAP(163) GAP(164) GAP(165)                 \
  OP(166, SetDataReferinta, (IN_BSTR, Data))                                              \
  GAP(167)                                                                                \
  OP(168, SetParamComenziNefacturate, (IN_LONG, Partener))                                \
  OP(169, GetUM, VOSTEL_LIST_QUERY_OUTS)                                                  \
  GAP(170)                                                                                \
  GAP(171)

// Parameter kinds as C++ types, in the platform's calling convention.
#define VOSTEL_PARAM_TYPE_IN_BSTR BSTR
// IN_LONG is passed by value as a 32-bit LONG.
#define VOSTEL_PARAM_TYPE_IN_LONG LONG
// An in VARIANT is passed as the whole structure by value, not through a pointer.
#define VOSTEL_PARAM_TYPE_IN_VARIANT VARIANT
// The out kinds are pointers the callee writes through; an out BSTR is a BSTR* that the callee
// fills.
#define VOSTEL_PARAM_TYPE_OUT_BSTR BSTR*
// An out long is written through LONG*.
#define VOSTEL_PARAM_TYPE_OUT_LONG LONG*
// OUT_DOUBLE is the only floating-point kind; in the table it is used only by GetVersiuni's two
// version outs.
#define VOSTEL_PARAM_TYPE_OUT_DOUBLE double*
// An out VARIANT carries the lists (Lista and others) back to the caller.
#define VOSTEL_PARAM_TYPE_OUT_VARIANT VARIANT*

// VOSTEL_PARAM_DECL_ and VOSTEL_PARAM_INFO_ find these by pasting the table's KIND onto the
// prefix. A KIND not spelled exactly as one of these suffixes pastes into an undeclared name and
// fails to compile.
#define VOSTEL_PARAM_KIND_IN_BSTR ::vostel::ParamKind::InBstr
// Names are fully qualified so the expansion works from any namespace, including test code that
// expands the table.
#define VOSTEL_PARAM_KIND_IN_LONG ::vostel::ParamKind::InLong
// The mapping follows ParamKind's declaration order, which puts every in kind before every out
// kind.
#define VOSTEL_PARAM_KIND_IN_VARIANT ::vostel::ParamKind::InVariant
// IsOut relies on that order: it is true for OutBstr and every enumerator after it.
#define VOSTEL_PARAM_KIND_OUT_BSTR ::vostel::ParamKind::OutBstr
// OUT_LONG, the most common out kind, maps to ParamKind::OutLong.
#define VOSTEL_PARAM_KIND_OUT_LONG ::vostel::ParamKind::OutLong
// OUT_DOUBLE maps to ParamKind::OutDouble.
#define VOSTEL_PARAM_KIND_OUT_DOUBLE ::vostel::ParamKind::OutDouble
// OUT_VARIANT maps to ParamKind::OutVariant, the last enumerator.
#define VOSTEL_PARAM_KIND_OUT_VARIANT ::vostel::ParamKind::OutVariant

// (KIND, Name) -> "TYPE Name", "TYPE", "Name", or a ParamInfo initializer.
#define VOSTEL_PARAM_DECL(p) VOSTEL_PARAM_DECL_ p
// The table's tuple is written after the macro name without parentheses of its own.
// VOSTEL_PARAM_DECL((IN_LONG, An)) becomes VOSTEL_PARAM_DECL_ (IN_LONG, An), which on rescan
// becomes VOSTEL_PARAM_TYPE_IN_LONG An and then LONG An.
#define VOSTEL_PARAM_DECL_(kind, name) VOSTEL_PARAM_TYPE_##kind name
// This uses the same trick as DECL to take the second element of the pair.
#define VOSTEL_PARAM_NAME(p) VOSTEL_PARAM_NAME_ p
// The kind is dropped, so (OUT_LONG, Status) yields just Status, for use as an argument name when
// forwarding a call.
#define VOSTEL_PARAM_NAME_(kind, name) name
// This produces a brace initializer, so its results can be joined with commas into a constexpr
// array.
#define VOSTEL_PARAM_INFO(p) VOSTEL_PARAM_INFO_ p
// For example, (OUT_LONG, Status) becomes ::vostel::ParamInfo{::vostel::ParamKind::OutLong,
// "Status"}. The stringized name is the one the trace prints as Name=value.
#define VOSTEL_PARAM_INFO_(kind, name) ::vostel::ParamInfo{VOSTEL_PARAM_KIND_##kind, #name}

// VOSTEL_FOR_EACH(M, a, b, c) -> M(a), M(b), M(c); up to eight arguments.
#define VOSTEL_EXPAND(x) x
// This is the base case: a single argument is applied with no trailing comma.
#define VOSTEL_FE_1(M, a) M(a)
// Each FE_n applies M to its first argument and hands the rest to FE_(n-1). The outputs are
// comma-separated, so the result fits in a braced list. Wrapping the recursion in VOSTEL_EXPAND
// forces a rescan, so __VA_ARGS__ splits into separate arguments even on preprocessors that would
// pass it on as one.
#define VOSTEL_FE_2(M, a, ...) M(a), VOSTEL_EXPAND(VOSTEL_FE_1(M, __VA_ARGS__))
// Three arguments produce M(a), M(b), M(c).
#define VOSTEL_FE_3(M, a, ...) M(a), VOSTEL_EXPAND(VOSTEL_FE_2(M, __VA_ARGS__))
// The recursion steps down one FE level per argument until FE_1 ends it.
#define VOSTEL_FE_4(M, a, ...) M(a), VOSTEL_EXPAND(VOSTEL_FE_3(M, __VA_ARGS__))
// The five ins of getlistaincasari pass through here on their way to seven entries.
#define VOSTEL_FE_5(M, a, ...) M(a), VOSTEL_EXPAND(VOSTEL_FE_4(M, __VA_ARGS__))
// Six arguments are needed by getincasarifactura and the four-in list queries.
#define VOSTEL_FE_6(M, a, ...) M(a), VOSTEL_EXPAND(VOSTEL_FE_5(M, __VA_ARGS__))
// Seven arguments, getlistaincasari's count, is the largest the table uses.
#define VOSTEL_FE_7(M, a, ...) M(a), VOSTEL_EXPAND(VOSTEL_FE_6(M, __VA_ARGS__))
// Eight is the largest count this chain accepts.
#define VOSTEL_FE_8(M, a, ...) M(a), VOSTEL_EXPAND(VOSTEL_FE_7(M, __VA_ARGS__))
// The call arguments shift the list of FE names to the right, so NAME lands on FE_n for n
// arguments. With a, b, c: _4 = FE_8, _5 = FE_7, _6 = FE_6, _7 = FE_5, _8 = FE_4, and NAME = FE_3.
// With nine or more arguments NAME receives an argument instead of a macro name.
#define VOSTEL_FE_PICK(_1, _2, _3, _4, _5, _6, _7, _8, NAME, ...) NAME
// The picked macro name is applied to (M, __VA_ARGS__); the outer VOSTEL_EXPAND makes that
// juxtaposition rescan as a call.
#define VOSTEL_FOR_EACH(M, ...)                                                            \
  VOSTEL_EXPAND(VOSTEL_FE_PICK(__VA_ARGS__, VOSTEL_FE_8, VOSTEL_FE_7, VOSTEL_FE_6,         \
                               VOSTEL_FE_5, VOSTEL_FE_4, VOSTEL_FE_3, VOSTEL_FE_2,         \
                               VOSTEL_FE_1)(M, __VA_ARGS__))
