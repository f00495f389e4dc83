/*
 * Defines the console shell's own table of settings keys and joins it with the tables of the
 * handler families. Each row gives a section, key, default and description; Settings expands the
 * {data}, {config} and {codepage} placeholders in defaults when it builds its entries.
 * AllSettingKeys is the list a Settings built from an environment knows. So its order is the order
 * Entries() reports, and for a repeated section and key the first row is the one Find returns.
 */
#include "console/files/setting_keys.h"

namespace console {

std::span<const SettingKey> CoreSettingKeys() {
  // Static storage lets the returned span outlive the call. [Paths] defaults are platform paths on
  // drives C: and E:, the two drives PrepareDriveFolders creates, and MapPath turns them into
  // [Drives] folders. With a data folder of /home/u/.local/share/vostel, "E:\PLATI.TXT" becomes
  // /home/u/.local/share/vostel/drives/e/PLATI.TXT. The [Drives] folders are lower-case while the
  // keys are upper-case.
  static constexpr SettingKey keys[] = {
      {"Server", "RemoteMachine", "127.0.0.1",
       "machine on which GetFirme creates the server when none is held (host name or IPv4 address)"},
      {"Server", "RemotePort", "4873", "TCP port of the vostel-server daemon on the remote machine"},
      {"Server", "Certificate", "{config}/client.pem", "client certificate presented to the remote machine (PEM)"},
      {"Server", "Key", "{config}/client.key",
       "private key of the client certificate (PEM; must be readable by its owner only)"},
      {"Server", "CA", "{config}/ca.pem", "certificate authority that signed the remote server's certificate (PEM)"},
      {"Server", "ServerName", "localhost", "name the remote server's certificate must carry"},

      {"Paths", "SaveFile", "c:\\vostelcl.txt", "file SAVETOFILE writes the message panel to"},
      {"Paths", "Comenzi", "C:\\comenzi.txt", "orders file sent by SendDocComanda"},
      {"Paths", "Incasari", "C:\\incasari.txt", "collections file sent by senddocincasari"},
      {"Paths", "BonuriConsum", "C:\\BonConsum_293.txt", "consumption vouchers file sent by SendBonConsum"},
      {"Paths", "Transferuri", "C:\\transfer_505.txt", "transfers file sent by SendTransferuri"},
      {"Paths", "Intrari", "E:\\retur.txt", "purchase entries file sent by Send intrari"},
      {"Paths", "Monetare", "E:\\monetar.txt", "cash-register reports file sent by SendMonetar"},
      {"Paths", "NoteContabile", "C:\\NC.TXT", "accounting notes file sent by snc"},
      {"Paths", "Plati", "E:\\PLATI.TXT", "payments file sent by sendplati"},

      {"Text", "AnsiCodePage", "{codepage}",
       "code page of files without a byte-order mark and of the saved panel (1250, 1252, ..., 65001 for UTF-8)"},

      {"Drives", "A", "{data}/drives/a", "folder drive A: stands for"},
      {"Drives", "B", "{data}/drives/b", "folder drive B: stands for"},
      {"Drives", "C", "{data}/drives/c", "folder drive C: stands for (filled with the shipped samples)"},
      {"Drives", "D", "{data}/drives/d", "folder drive D: stands for"},
      {"Drives", "E", "{data}/drives/e", "folder drive E: stands for (filled with the shipped samples)"},
      {"Drives", "F", "{data}/drives/f", "folder drive F: stands for"},
      {"Drives", "G", "{data}/drives/g", "folder drive G: stands for"},
      {"Drives", "H", "{data}/drives/h", "folder drive H: stands for"},
      {"Drives", "I", "{data}/drives/i", "folder drive I: stands for"},
      {"Drives", "J", "{data}/drives/j", "folder drive J: stands for"},
      {"Drives", "K", "{data}/drives/k", "folder drive K: stands for"},
      {"Drives", "L", "{data}/drives/l", "folder drive L: stands for"},
      {"Drives", "M", "{data}/drives/m", "folder drive M: stands for"},
      {"Drives", "N", "{data}/drives/n", "folder drive N: stands for"},
      {"Drives", "O", "{data}/drives/o", "folder drive O: stands for"},
      {"Drives", "P", "{data}/drives/p", "folder drive P: stands for"},
      {"Drives", "Q", "{data}/drives/q", "folder drive Q: stands for"},
      {"Drives", "R", "{data}/drives/r", "folder drive R: stands for"},
      {"Drives", "S", "{data}/drives/s", "folder drive S: stands for"},
      {"Drives", "T", "{data}/drives/t", "folder drive T: stands for"},
      {"Drives", "U", "{data}/drives/u", "folder drive U: stands for"},
      {"Drives", "V", "{data}/drives/v", "folder drive V: stands for"},
      {"Drives", "W", "{data}/drives/w", "folder drive W: stands for"},
      {"Drives", "X", "{data}/drives/x", "folder drive X: stands for"},
      {"Drives", "Y", "{data}/drives/y", "folder drive Y: stands for"},
      {"Drives", "Z", "{data}/drives/z", "folder drive Z: stands for"},
  };
  return keys;
}

// The copied SettingKeys still point into each table's static storage, so the vector stays valid
// after the call.
std::vector<SettingKey> AllSettingKeys() {
  std::vector<SettingKey> all;
  // Core first, then documents, queries and master; Settings::Find returns the first match, so a
  // key repeated in a later table is never reached.
  for (auto table : {CoreSettingKeys(), DocumentSettingKeys(), QuerySettingKeys(), MasterSettingKeys()})
    all.insert(all.end(), table.begin(), table.end());
  return all;
}

}  // namespace console
