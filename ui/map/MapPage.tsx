import { useT } from "../i18n";
import { PageHead } from "../shell/PageHead";

export function MapPage() {
  const t = useT();
  return <PageHead title={t("map")} sub={t("mapSub")} />;
}
