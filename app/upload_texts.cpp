#include "app/upload_texts.h"

#include "publish/site_place.h"

namespace marksend {

namespace {

// What happened and what to do, by the kind of the host's trouble. A key
// fault says nothing was sent: the key is checked before any login.
std::string WhatToDo(HostFault fault, const std::string& key) {
  switch (fault) {
    case HostFault::Unreachable:
      return "ติดต่อเว็บโฮสต์ไม่ได้ ตรวจสอบว่าเครื่องนี้เชื่อมต่ออินเทอร์เน็ตได้ และ URL ใต้ [Publish] ใน "
             "Config.ini ถูกต้อง แล้วกดส่งออกข้อมูลอีกครั้ง";
    case HostFault::KeyNotPinned:
      return "เว็บโฮสต์แสดงกุญแจของเครื่อง (host key) " + key +
             " แต่ Config.ini ยังไม่ได้กำหนดกุญแจที่เชื่อถือ จึงยังไม่ได้ส่งข้อมูลใด ๆ "
             "สอบถามผู้ดูแลเว็บโฮสต์ว่ากุญแจนี้ถูกต้อง แล้วเพิ่มบรรทัดนี้ใต้ [Publish] ใน Config.ini\nHost Key=" +
             key;
    case HostFault::KeyMismatch:
      return "เว็บโฮสต์แสดงกุญแจของเครื่อง (host key) " + key +
             " ซึ่งไม่ตรงกับ Host Key ใน Config.ini จึงไม่ได้ส่งข้อมูลใด ๆ อาจมีเครื่องอื่นตอบแทนเว็บโฮสต์ "
             "อย่าแก้ Host Key จนกว่าผู้ดูแลเว็บโฮสต์จะยืนยันว่าเปลี่ยนกุญแจจริง แล้วจึงเขียนใต้ [Publish]\nHost Key=" +
             key;
    case HostFault::LoginRefused:
      return "เว็บโฮสต์ไม่ยอมให้เข้าสู่ระบบ ตรวจสอบ User, Password และ Key File ใต้ [Publish] ใน Config.ini "
             "กับผู้ดูแลเว็บโฮสต์ แล้วกดส่งออกข้อมูลอีกครั้ง";
    case HostFault::Busy:
      return "มีการอัปโหลดอีกรายการกำลังเขียนโฟลเดอร์นี้บนเว็บโฮสต์อยู่ จึงไม่ได้เปลี่ยนไฟล์ใด ๆ "
             "รอให้รายการนั้นเสร็จ แล้วกดส่งออกข้อมูลอีกครั้ง";
    case HostFault::DiskFull:
      return "พื้นที่ดิสก์ของเว็บโฮสต์เต็ม ลบไฟล์ที่ไม่ใช้บนเว็บโฮสต์ หรือขอพื้นที่เพิ่มจากผู้ให้บริการ "
             "แล้วกดส่งออกข้อมูลอีกครั้ง";
    case HostFault::Other:
      break;
  }
  return "แก้ไขตามรายละเอียดด้านล่าง แล้วกดส่งออกข้อมูลอีกครั้ง";
}

}  // namespace

std::string UploadFailedText(const std::exception& failure) {
  const auto* host = dynamic_cast<const HostFailure*>(&failure);
  return "ข้อมูลที่ส่งออกอยู่ในโฟลเดอร์บนเครื่องนี้แล้ว แต่อัปโหลดขึ้นเว็บโฮสต์ไม่สำเร็จ\n" +
         WhatToDo(host ? host->fault() : HostFault::Other, host ? host->shownKey() : std::string()) +
         "\n\nรายละเอียด: " + failure.what();
}

std::string UploadSucceededText(const PublishSettings& settings) {
  const std::string done = "อัปโหลดข้อมูลผลการเรียนขึ้นเว็บโฮสต์สำเร็จ\n";
  if (!settings.siteUrl.empty()) return done + "เปิดดูเว็บไซต์ได้ที่ " + settings.siteUrl;
  return done + "ปลายทาง: " + settings.Describe();
}

}  // namespace marksend
