// The overview's charts, in a chunk of their own loaded on first use: revenue and cost, the mix of invoices, VAT,
// and the director's 30-day cash forecast.
import {
  Area,
  AreaChart,
  Bar,
  BarChart,
  CartesianGrid,
  Cell,
  Legend,
  Pie,
  PieChart,
  ResponsiveContainer,
  Tooltip,
  XAxis,
  YAxis,
} from "recharts";

import { formatMoney, formatShortMoney } from "../../shared/format";
import { cashForecast, netTax, type ThongKe } from "./overview";
import { C, COLORS, T } from "./texts";

const money = (v: unknown) => `${formatMoney(v)} ₫`;

function ChartCard({ title, hint, children }: { title: string; hint: string; children: React.ReactNode }) {
  return (
    <div className="card chart-card">
      <div className="card-header">
        <h3>{title}</h3>
        <span className="muted small">{hint}</span>
      </div>
      {children}
    </div>
  );
}

export function AccountantCharts({ stats, year }: { stats: ThongKe; year: number }) {
  const revenue = [
    { name: T.revenue, value: stats.doanh_thu, fill: COLORS.revenue },
    { name: T.cost, value: stats.chi_phi, fill: COLORS.cost },
  ];
  const parts = [
    { name: T.salesPart, value: stats.ban_ra, fill: COLORS.sales },
    { name: T.purchasesPart, value: stats.mua_vao, fill: COLORS.purchases },
  ].filter((p) => p.value > 0);
  const empty = parts.length === 0;
  const ring = empty ? [{ name: T.noInvoices, value: 1, fill: COLORS.empty }] : parts;
  const vat = [
    { name: T.outputTax, value: stats.thue_dau_ra, fill: COLORS.outputTax },
    { name: T.inputTax, value: stats.thue_dau_vao, fill: COLORS.inputTax },
    { name: T.taxDue, value: Math.max(0, netTax(stats)), fill: COLORS.taxDue },
  ];

  return (
    <div className="overview-charts">
      <ChartCard title={T.revenueChart} hint={T.yearHint(year)}>
        <ResponsiveContainer width="100%" height={220}>
          <BarChart data={revenue}>
            <CartesianGrid strokeDasharray="3 3" vertical={false} />
            <XAxis dataKey="name" />
            <YAxis tickFormatter={(v: number) => formatShortMoney(v)} width={70} />
            <Tooltip formatter={(v) => money(v)} />
            <Bar dataKey="value" name={T.amountSeries} isAnimationActive={false}>
              {revenue.map((d) => (
                <Cell key={d.name} fill={d.fill} />
              ))}
            </Bar>
          </BarChart>
        </ResponsiveContainer>
      </ChartCard>

      <ChartCard title={T.mixChart} hint={T.mixHint(stats.tong_hoa_don)}>
        <div className="ring-box">
          <ResponsiveContainer width="100%" height={220}>
            <PieChart>
              <Pie data={ring} dataKey="value" nameKey="name" innerRadius={52} outerRadius={78} isAnimationActive={false}>
                {ring.map((d) => (
                  <Cell key={d.name} fill={d.fill} />
                ))}
              </Pie>
              {!empty && <Tooltip formatter={(v) => String(v)} />}
              <Legend verticalAlign="bottom" />
            </PieChart>
          </ResponsiveContainer>
          {stats.tong_hoa_don > 0 && (
            <div className="ring-centre">
              <strong>{stats.tong_hoa_don}</strong>
              <span className="muted small">{T.totalInvoicesShort}</span>
            </div>
          )}
        </div>
      </ChartCard>

      <ChartCard title={T.vatChart} hint={T.vatHint}>
        <ResponsiveContainer width="100%" height={200}>
          <BarChart data={vat} layout="vertical" margin={{ left: 20 }}>
            <CartesianGrid strokeDasharray="3 3" horizontal={false} />
            <XAxis type="number" tickFormatter={(v: number) => formatShortMoney(v)} />
            <YAxis type="category" dataKey="name" width={100} />
            <Tooltip formatter={(v) => money(v)} />
            <Bar dataKey="value" name={T.amountSeries} isAnimationActive={false}>
              {vat.map((d) => (
                <Cell key={d.name} fill={d.fill} />
              ))}
            </Bar>
          </BarChart>
        </ResponsiveContainer>
      </ChartCard>
    </div>
  );
}

export function ForecastChart({ available, receivable }: { available: number; receivable: number }) {
  const points = cashForecast(available, receivable);
  return (
    <ResponsiveContainer width="100%" height={260}>
      <AreaChart data={points}>
        <CartesianGrid strokeDasharray="3 3" vertical={false} />
        <XAxis dataKey="label" />
        <YAxis tickFormatter={(v: number) => formatShortMoney(v)} width={70} />
        <Tooltip formatter={(v) => `${formatMoney(v)} đ`} />
        <Area
          type="monotone"
          dataKey="value"
          name={C.forecastSeries}
          stroke={COLORS.revenue}
          fill={COLORS.revenue}
          fillOpacity={0.2}
          isAnimationActive={false}
        />
      </AreaChart>
    </ResponsiveContainer>
  );
}
