// An independent FinTS client for the loopback test bank's held orders: hbci4java lists the
// domestic and SEPA standing orders and scheduled transfers of the scenario's account, then
// deletes the orders named on the command line, each with the scenario's TAN. It prints what it
// listed and how each delete ended as "key=value" lines; the bank's record holds the segments
// it sent, for the test to compare with ours.
//
//   java -Djavax.net.ssl.trustStorePassword=changeit -cp /usr/share/java/hbci4j-core.jar \
//        OrdersClient.java PORT TRUST.p12 SCENARIO.json DOMESTIC_STANDING DOMESTIC_SCHEDULED \
//        SEPA_STANDING SEPA_SCHEDULED
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Date;
import java.util.Properties;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

import org.kapott.hbci.GV.HBCIJob;
import org.kapott.hbci.GV_Result.GVRDauerList;
import org.kapott.hbci.GV_Result.GVRTermUebList;
import org.kapott.hbci.callback.AbstractHBCICallback;
import org.kapott.hbci.manager.HBCIHandler;
import org.kapott.hbci.manager.HBCIUtils;
import org.kapott.hbci.passport.AbstractHBCIPassport;
import org.kapott.hbci.passport.HBCIPassport;
import org.kapott.hbci.structures.Konto;

public class OrdersClient {
    static String field(String json, String name) {
        Matcher m = Pattern.compile("\"" + name + "\"\\s*:\\s*\"((?:[^\"\\\\]|\\\\.)*)\"").matcher(json);
        return m.find() ? m.group(1).replace("\\\"", "\"").replace("\\\\", "\\") : "";
    }

    static String day(Date date) {
        return date == null ? "" : HBCIUtils.date2StringISO(date);
    }

    static HBCIJob list(HBCIHandler handler, String name, String param, Konto konto) {
        HBCIJob job = handler.newJob(name);
        job.setParam(param, konto);
        job.addToQueue();
        return job;
    }

    static boolean run(HBCIHandler handler, HBCIJob job) {
        job.addToQueue();
        System.err.println(handler.execute().toString());
        return job.getJobResult().isOK();
    }

    static void setUsage(HBCIJob job, String[] usage) {
        if (usage == null) return;
        for (int i = 0; i < usage.length; i++) {
            if (i == 0) job.setParam("usage", usage[i]);
            else job.setParam("usage", i, usage[i]);
        }
    }

    public static void main(String[] args) throws Exception {
        final String port = args[0];
        final String trust = args[1];
        final String scenario = Files.readString(Path.of(args[2]));
        final String standingId = args[3], scheduledId = args[4];
        final String sepaStandingId = args[5], sepaScheduledId = args[6];
        final String bank = field(scenario, "bank_code");
        final String user = field(scenario, "user");
        final String pin = field(scenario, "pin");
        final String tan = field(scenario, "tan");
        final String account = field(scenario, "number");
        final String iban = field(scenario, "iban");
        final String bic = field(scenario, "bic");

        Properties props = new Properties();
        props.put("client.passport.PinTan.checkcert", "1");
        props.put("client.passport.PinTan.certfile", trust);
        props.put("client.passport.PinTan.init", "1");
        props.put("log.loglevel.default", "1");
        HBCIUtils.init(props, new AbstractHBCICallback() {
            @Override
            public void log(String msg, int level, Date date, StackTraceElement trace) {
                System.err.println("log " + msg);
            }

            @Override
            public void callback(HBCIPassport passport, int reason, String msg, int datatype,
                                 StringBuffer retData) {
                switch (reason) {
                    case NEED_COUNTRY: retData.replace(0, retData.length(), "DE"); break;
                    case NEED_BLZ: retData.replace(0, retData.length(), bank); break;
                    case NEED_HOST: retData.replace(0, retData.length(), "localhost/fints"); break;
                    case NEED_PORT: retData.replace(0, retData.length(), port); break;
                    case NEED_FILTER: retData.replace(0, retData.length(), "Base64"); break;
                    case NEED_USERID:
                    case NEED_CUSTOMERID: retData.replace(0, retData.length(), user); break;
                    case NEED_PT_PIN: retData.replace(0, retData.length(), pin); break;
                    case NEED_PT_SECMECH: retData.replace(0, retData.length(), "942"); break;
                    case NEED_PT_TANMEDIA: retData.replace(0, retData.length(), "Handy"); break;
                    case NEED_PT_TAN: retData.replace(0, retData.length(), tan); break;
                    case NEED_PASSPHRASE_LOAD:
                    case NEED_PASSPHRASE_SAVE: retData.replace(0, retData.length(), "passphrase"); break;
                    default: System.err.println("callback " + reason + " " + msg); break;
                }
            }

            @Override
            public void status(HBCIPassport passport, int statusTag, Object[] o) {}
        });
        HBCIPassport passport = AbstractHBCIPassport.getInstance("PinTanMemory");
        HBCIHandler handler = new HBCIHandler("300", passport);
        Konto konto = new Konto("DE", bank, account);
        konto.iban = iban;
        konto.bic = bic;
        konto.curr = "EUR";
        konto.customerid = user;
        konto.name = "Max Muster";

        HBCIJob standing = list(handler, "DauerList", "my", konto);
        HBCIJob scheduled = list(handler, "TermUebList", "my", konto);
        HBCIJob sepaStanding = list(handler, "DauerSEPAList", "src", konto);
        HBCIJob sepaScheduled = list(handler, "TermUebSEPAList", "src", konto);
        System.err.println(handler.execute().toString());
        GVRDauerList.Dauer standingOrder = null, sepaStandingOrder = null;
        GVRTermUebList.Entry sepaScheduledOrder = null;
        for (GVRDauerList.Dauer d : ((GVRDauerList) standing.getJobResult()).getEntries()) {
            System.out.println("list.standing=" + d.orderid);
            if (standingId.equals(d.orderid)) standingOrder = d;
        }
        for (GVRTermUebList.Entry e : ((GVRTermUebList) scheduled.getJobResult()).getEntries())
            System.out.println("list.scheduled=" + e.orderid);
        for (GVRDauerList.Dauer d : ((GVRDauerList) sepaStanding.getJobResult()).getEntries()) {
            System.out.println("list.sepastanding=" + d.orderid);
            if (sepaStandingId.equals(d.orderid)) sepaStandingOrder = d;
        }
        for (GVRTermUebList.Entry e : ((GVRTermUebList) sepaScheduled.getJobResult()).getEntries()) {
            System.out.println("list.sepascheduled=" + e.orderid);
            if (sepaScheduledId.equals(e.orderid)) sepaScheduledOrder = e;
        }

        if (standingOrder != null) {
            HBCIJob del = handler.newJob("DauerDel");
            del.setParam("src", konto);
            del.setParam("dst", standingOrder.other);
            del.setParam("btg", standingOrder.value);
            del.setParam("name", standingOrder.other.name);
            if (standingOrder.other.name2 != null && !standingOrder.other.name2.isEmpty())
                del.setParam("name2", standingOrder.other.name2);
            if (standingOrder.key != null) del.setParam("key", standingOrder.key);
            setUsage(del, standingOrder.usage);
            del.setParam("orderid", standingOrder.orderid);
            del.setParam("firstdate", day(standingOrder.firstdate));
            del.setParam("timeunit", standingOrder.timeunit);
            del.setParam("turnus", Integer.toString(standingOrder.turnus));
            del.setParam("execday", Integer.toString(standingOrder.execday));
            if (standingOrder.lastdate != null) del.setParam("lastdate", day(standingOrder.lastdate));
            System.out.println("delete.standing=" + run(handler, del));
        }
        {
            HBCIJob del = handler.newJob("TermUebDel");
            del.setParam("orderid", scheduledId);
            System.out.println("delete.scheduled=" + run(handler, del));
        }
        if (sepaStandingOrder != null) {
            HBCIJob del = handler.newJob("DauerSEPADel");
            del.setParam("src", konto);
            del.setParam("dst", sepaStandingOrder.other);
            del.setParam("btg", sepaStandingOrder.value);
            setUsage(del, sepaStandingOrder.usage);
            del.setParam("orderid", sepaStandingOrder.orderid);
            del.setParam("firstdate", day(sepaStandingOrder.firstdate));
            del.setParam("timeunit", sepaStandingOrder.timeunit);
            del.setParam("turnus", Integer.toString(sepaStandingOrder.turnus));
            del.setParam("execday", Integer.toString(sepaStandingOrder.execday));
            if (sepaStandingOrder.lastdate != null)
                del.setParam("lastdate", day(sepaStandingOrder.lastdate));
            System.out.println("delete.sepastanding=" + run(handler, del));
        }
        if (sepaScheduledOrder != null) {
            HBCIJob del = handler.newJob("TermUebSEPADel");
            del.setParam("src", konto);
            del.setParam("dst", sepaScheduledOrder.other);
            del.setParam("btg", sepaScheduledOrder.value);
            setUsage(del, sepaScheduledOrder.usage);
            del.setParam("orderid", sepaScheduledOrder.orderid);
            del.setParam("date", day(sepaScheduledOrder.date));
            System.out.println("delete.sepascheduled=" + run(handler, del));
        }
        handler.close();
        passport.close();
        HBCIUtils.done();
    }
}
